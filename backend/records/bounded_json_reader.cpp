/*
 * Parses JSON with rapidjson's iterative reader into a Document through a filtering handler. Each
 * value first passes admit, which counts kept values and the entries of the innermost open
 * container, while keys and strings count their bytes. Entries past a container's entry bound are
 * dropped together with everything nested in them. Crossing the depth, value or text bound makes
 * the handler return false, which aborts the parse. Populate builds the document from the
 * forwarded events only.
 */
#include "backend/records/bounded_json_reader.h"

#include "backend/records/json_members.h"

#include <rapidjson/reader.h>

#include <cstddef>
#include <vector>

namespace corvanta {

namespace {

using rapidjson::SizeType;

// Passes the parser's events on to the document, leaving out every value past an open container's
// max_json_entries (with everything nested in it), and stops the parse when a bound is crossed.
class bounded_builder {
public:
    explicit bounded_builder(rapidjson::Document& document) : document_(document)
    {
        // Reserving the depth bound means push_back never reallocates, since open() refuses deeper
        // nesting.
        open_.reserve(max_json_depth);
    }

    bool Null() { return scalar([this] { return document_.Null(); }); }
    bool Bool(bool value) { return scalar([&] { return document_.Bool(value); }); }
    bool Int(int value) { return scalar([&] { return document_.Int(value); }); }
    bool Uint(unsigned value) { return scalar([&] { return document_.Uint(value); }); }
    bool Int64(std::int64_t value) { return scalar([&] { return document_.Int64(value); }); }
    bool Uint64(std::uint64_t value) { return scalar([&] { return document_.Uint64(value); }); }
    bool Double(double value) { return scalar([&] { return document_.Double(value); }); }
    bool RawNumber(const char* text, SizeType length, bool copy)
    {
        // Number text counts against the text-byte bound like a string.
        return scalar([&] { return take_text(length) && document_.RawNumber(text, length, copy); });
    }
    bool String(const char* text, SizeType length, bool copy)
    {
        return scalar([&] { return take_text(length) && document_.String(text, length, copy); });
    }

    bool StartObject() { return open(true, [this] { return document_.StartObject(); }); }
    bool StartArray() { return open(false, [this] { return document_.StartArray(); }); }

    bool Key(const char* text, SizeType length, bool copy)
    {
        // Names inside a skipped container are dropped without being counted.
        if (skipped_depth_ > 0) {
            return true;
        }
        container& object = open_.back();
        // An object's entries are counted at their keys. When it is full, the key is dropped and
        // skip_next_ makes admit drop the value that follows, whether scalar or container.
        if (object.kept == max_json_entries) {
            skip_next_ = true;
            return true;
        }
        ++object.kept;
        return take_text(length) && document_.Key(text, length, copy);
    }

    bool EndObject(SizeType) { return close([this](SizeType kept) { return document_.EndObject(kept); }); }
    bool EndArray(SizeType) { return close([this](SizeType kept) { return document_.EndArray(kept); }); }

private:
    struct container {
        bool is_object = false;
        SizeType kept = 0;
    };

    enum class admission { keep, skip, refuse };

    // Decides on a value that begins now, scalar or container.
    admission admit()
    {
        if (skipped_depth_ > 0) {
            return admission::skip;
        }
        if (skip_next_) {
            skip_next_ = false;
            return admission::skip;
        }
        // Array elements have no key, so they are counted when they begin: with an entry bound of
        // N, element N+1 and later are skipped.
        if (!open_.empty() && !open_.back().is_object) {
            if (open_.back().kept == max_json_entries) {
                return admission::skip;
            }
            ++open_.back().kept;
        }
        // Only kept values count against max_json_values, which is why the skip checks come first.
        return ++values_ > max_json_values ? admission::refuse : admission::keep;
    }

    template <class Forward>
    bool scalar(Forward forward)
    {
        switch (admit()) {
        case admission::skip: return true;
        case admission::refuse: return false;
        case admission::keep: break;
        }
        return forward();
    }

    // The depth counts skipped containers too: the parser's own stack grows with every level.
    template <class Forward>
    bool open(bool is_object, Forward forward)
    {
        // Checked before admit, so skipped containers still count toward the depth: with a bound
        // of 3, one kept and two skipped open containers refuse a fourth.
        if (open_.size() + skipped_depth_ == max_json_depth) {
            return false;
        }
        switch (admit()) {
        // From here on skipped_depth_ is positive, so admit drops everything until the matching
        // close.
        case admission::skip: ++skipped_depth_; return true;
        case admission::refuse: return false;
        case admission::keep: break;
        }
        open_.push_back({is_object, 0});
        return forward();
    }

    template <class Forward>
    bool close(Forward forward)
    {
        // A skipped container's close only unwinds the count, so the document gets one end for
        // each start it was given.
        if (skipped_depth_ > 0) {
            --skipped_depth_;
            return true;
        }
        // The kept count is what the document is told, not the parser's count, so a trimmed
        // container ends with the number of entries actually forwarded.
        const SizeType kept = open_.back().kept;
        open_.pop_back();
        return forward(kept);
    }

    bool take_text(std::size_t length)
    {
        // Written as a subtraction so it cannot overflow; text_bytes_ never exceeds
        // max_json_text_bytes.
        if (length > max_json_text_bytes - text_bytes_) {
            return false;
        }
        text_bytes_ += length;
        return true;
    }

    rapidjson::Document& document_;
    std::vector<container> open_;
    std::size_t skipped_depth_ = 0;
    bool skip_next_ = false; // the member whose name was just left out
    std::size_t values_ = 0;
    std::size_t text_bytes_ = 0;
};

} // namespace

bool json_parse_bounded(const std::string& text, rapidjson::Document& document)
{
    bool parsed = false;
    auto generate = [&text, &parsed](rapidjson::Document& target) {
        bounded_builder builder(target);
        rapidjson::StringStream stream(text.c_str());
        rapidjson::Reader reader;
        // The iterative flag makes the parser keep nesting on its own stack rather than recursing.
        // StringStream reads up to the first NUL.
        parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder).IsError();
        return parsed;
    };
    // Populate hands the document to the lambda as the handler's target; parsed carries the
    // reader's outcome back out.
    document.Populate(generate);
    return parsed;
}

} // namespace corvanta
