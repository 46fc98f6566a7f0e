// Placeholder until the recorders exist.
#include <corvanta/corvanta.h>

namespace corvanta {

error::code update_backbuffer_texture(ID3D11Texture2D*) { return error::code::shared_memory_missing; }
error::code update_backbuffer_texture(ID3D12Resource*) { return error::code::shared_memory_missing; }
error::code stop_recording() { return error::code::shared_memory_missing; }
void notify_change_game_resolution() {}

} // namespace corvanta
