#include "export/company_export.h"
#include "export/csv_cells.h"
#include "export/zip_writer.h"

#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using gx::exporting::appendCell;
using gx::exporting::ZipWriter;

struct CellCase
{
    const char *value;
    bool isNull;
    bool numeric;
    const char *written;
};

TEST(CsvCells, AreWrittenAsTheOfficeAppWritesThem)
{
    const CellCase cases[] = {
        {"plain", false, false, "plain"},
        {"", false, false, ""},
        {nullptr, true, false, ""},
        {"a,b", false, false, "\"a,b\""},
        {"say \"hi\"", false, false, "\"say \"\"hi\"\"\""},
        {"two\r\nlines", false, false, "\"two\r\nlines\""},
        {"=SUM(A1)", false, false, "'=SUM(A1)"},
        {"+1 604 555", false, false, "'+1 604 555"},
        {"-rm", false, false, "'-rm"},
        {"@cmd", false, false, "'@cmd"},
        {"\tx", false, false, "'\tx"},
        {"=a,b", false, false, "\"'=a,b\""},
        // Numbers stay numbers, minus sign and all.
        {"-1250", false, true, "-1250"},
        {"3.5", false, true, "3.5"},
    };
    for (const auto &c : cases) {
        std::string line;
        appendCell(line, c.value ? c.value : "", c.isNull, c.numeric);
        EXPECT_EQ(line, c.written) << "cell " << (c.value ? c.value : "(null)");
    }
}

std::uint32_t le32(const std::string &s, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
std::uint16_t le16(const std::string &s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

std::string inflated(const std::string &compressed, std::size_t size)
{
    std::string out(size, '\0');
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    return status == Z_STREAM_END ? out : std::string("(broken)");
}

// Reads an archive back through its central directory, as unpacking
// programs do: name -> contents.
std::map<std::string, std::string> readBack(const std::string &zip)
{
    std::map<std::string, std::string> files;
    std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        return files;
    std::size_t count = le16(zip, end + 10);
    std::size_t at = le32(zip, end + 16);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(le32(zip, at), 0x02014b50u);
        auto method = le16(zip, at + 10);
        auto crc = le32(zip, at + 16);
        auto compressedSize = le32(zip, at + 20);
        auto size = le32(zip, at + 24);
        auto nameLength = le16(zip, at + 28);
        auto extraLength = le16(zip, at + 30);
        auto local = le32(zip, at + 42);
        std::string name = zip.substr(at + 46, nameLength);
        EXPECT_EQ(le32(zip, local), 0x04034b50u);
        std::size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        std::string stored = zip.substr(data, compressedSize);
        std::string contents = method == 8 ? inflated(stored, size) : stored;
        EXPECT_EQ(
            crc32(0, reinterpret_cast<const Bytef *>(contents.data()), static_cast<uInt>(contents.size())),
            crc)
            << name;
        // The descriptor after the data says the same.
        EXPECT_EQ(le32(zip, data + compressedSize), 0x08074b50u) << name;
        EXPECT_EQ(le32(zip, data + compressedSize + 12), size) << name;
        files[name] = contents;
        at += 46 + nameLength + extraLength;
    }
    return files;
}

TEST(ZipWriter, WritesAnArchiveThatReadsBackByItsDirectory)
{
    auto [date, time] = ZipWriter::dosTimeOf(1'797'000'000);
    ZipWriter zip(date, time);
    std::string sent;
    std::string csv = "id,name\r\n";
    for (int i = 0; i < 5000; ++i)
        csv += std::to_string(i) + ",Customer " + std::to_string(i) + "\r\n";
    zip.begin("tables/customers.csv", true);
    // In pieces, taken out as they come, as the export sends them.
    for (std::size_t at = 0; at < csv.size(); at += 1000) {
        zip.write(std::string_view(csv).substr(at, 1000));
        sent += zip.take();
    }
    ASSERT_FALSE(zip.end());
    std::string photo(70'000, '\0');
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<char>(i * 7919 % 251);
    zip.begin("files/field/a/b/c", false);
    zip.write(photo);
    ASSERT_FALSE(zip.end());
    zip.begin("README.txt", true);
    ASSERT_FALSE(zip.end());
    zip.finish();
    sent += zip.take();

    EXPECT_EQ(sent.size(), zip.written());
    auto files = readBack(sent);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files["tables/customers.csv"], csv);
    EXPECT_EQ(files["files/field/a/b/c"], photo);
    EXPECT_EQ(files["README.txt"], "");
    EXPECT_LT(sent.size(), csv.size() / 2 + photo.size() + 1000) << "the CSV was deflated";
}

TEST(Frames, CarryTheirTypeAndLength)
{
    std::string f = gx::exporting::frame('P', R"({"done":1})");
    ASSERT_EQ(f.size(), 5u + 10u);
    EXPECT_EQ(f[0], 'P');
    EXPECT_EQ(std::string(f.data() + 1, 4), std::string("\0\0\0\x0a", 4));
    EXPECT_EQ(f.substr(5), R"({"done":1})");
}

} // namespace
