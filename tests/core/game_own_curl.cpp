// A libcurl DLL under the generic name, standing for the one a game ships and loads for itself. It has
// none of the functions the kit calls.
extern "C" __declspec(dllexport) const char* curl_version()
{
    return "the game's own build";
}
