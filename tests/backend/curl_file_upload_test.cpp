// The file reader libcurl calls while it sends a file body, on real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "backend/curl_file_upload.h"
#include "testing/fixtures/temp_folder.h"

namespace corvanta::http_comm_impl {
namespace {

// Everything the reader gives until it ends, in pieces of `piece` bytes; "<abort>" when it aborts.
std::string read_all(file_upload_reader& reader, std::size_t piece)
{
    std::string sent;
    std::string buffer(piece, '\0');
    for (;;) {
        const std::size_t got = file_upload_reader::read(buffer.data(), 1, piece, &reader);
        if (got == CURL_READFUNC_ABORT) {
            return sent + "<abort>";
        }
        if (got == 0) {
            return sent;
        }
        sent.append(buffer.data(), got);
    }
}

TEST(file_upload_reader, sends_the_measured_bytes_again_after_a_rewind)
{
    testing::temp_folder folder;
    const auto path = folder.file("log.txt");
    testing::write_bytes(path, "0123456789 and what was written after measuring");
    file_upload_reader reader;
    ASSERT_TRUE(reader.open(path, 10));
    EXPECT_EQ(read_all(reader, 4), "0123456789");

    EXPECT_EQ(file_upload_reader::seek(&reader, 0, SEEK_SET), CURL_SEEKFUNC_OK);
    EXPECT_EQ(read_all(reader, 64), "0123456789");
    EXPECT_EQ(file_upload_reader::seek(&reader, 7, SEEK_SET), CURL_SEEKFUNC_OK);
    EXPECT_EQ(read_all(reader, 64), "789");
    EXPECT_EQ(file_upload_reader::seek(&reader, 11, SEEK_SET), CURL_SEEKFUNC_CANTSEEK);
    EXPECT_EQ(file_upload_reader::seek(&reader, 0, SEEK_END), CURL_SEEKFUNC_CANTSEEK);
}

TEST(file_upload_reader, never_sends_a_file_shorter_than_measured)
{
    testing::temp_folder folder;
    const auto path = folder.file("log.txt");
    file_upload_reader missing;
    EXPECT_FALSE(missing.open(path, 0));

    testing::write_bytes(path, "01234");
    EXPECT_FALSE(file_upload_reader().open(path, 6));
    file_upload_reader whole;
    EXPECT_TRUE(whole.open(path, 5));

    // Shrunk while being sent: the transfer is aborted rather than sent short or padded.
    testing::write_bytes(path, "0123456789");
    file_upload_reader shrinking;
    ASSERT_TRUE(shrinking.open(path, 10));
    std::filesystem::resize_file(path, 4);
    EXPECT_EQ(read_all(shrinking, 3), "012<abort>");
}

} // namespace
} // namespace corvanta::http_comm_impl
