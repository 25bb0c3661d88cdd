#include "export/zip_writer.h"

#include <ctime>
#include <limits>

namespace gx::exporting {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDataDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kEnd = 0x06054b50;
// Sizes follow the data; names are UTF-8.
constexpr std::uint16_t kFlags = (1u << 3) | (1u << 11);
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

void put16(std::string &out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string &out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

} // namespace

ZipWriter::ZipWriter(std::uint16_t dosDate, std::uint16_t dosTime) : m_date(dosDate), m_time(dosTime) {}

ZipWriter::~ZipWriter()
{
    if (m_zsReady)
        deflateEnd(&m_zs);
}

std::pair<std::uint16_t, std::uint16_t> ZipWriter::dosTimeOf(long long unixSeconds)
{
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    int year = std::max(parts.tm_year + 1900, 1980);
    auto date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    auto time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
    return {date, time};
}

void ZipWriter::emit(const void *data, std::size_t size)
{
    m_out.append(static_cast<const char *>(data), size);
    m_offset += size;
}

void ZipWriter::begin(const std::string &name, bool compress)
{
    m_current = Entry{name, compress, 0, 0, 0, m_offset};
    m_open = true;
    std::string header;
    put32(header, kLocalHeader);
    put16(header, 20);
    put16(header, kFlags);
    put16(header, compress ? 8 : 0);
    put16(header, m_time);
    put16(header, m_date);
    put32(header, 0); // checksum and sizes: in the data descriptor
    put32(header, 0);
    put32(header, 0);
    put16(header, static_cast<std::uint16_t>(name.size()));
    put16(header, 0);
    header += name;
    emit(header.data(), header.size());
    if (compress) {
        if (!m_zsReady) {
            m_zs = z_stream{};
            // Raw deflate (no zlib wrapper), at a level that keeps up with
            // the database rather than squeezing the last percent.
            deflateInit2(&m_zs, 4, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            m_zsReady = true;
        } else {
            deflateReset(&m_zs);
        }
    }
}

void ZipWriter::deflateInto(std::string_view data, int flush)
{
    m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    m_zs.avail_in = static_cast<uInt>(data.size());
    unsigned char buffer[32768];
    do {
        m_zs.next_out = buffer;
        m_zs.avail_out = sizeof buffer;
        deflate(&m_zs, flush);
        std::size_t made = sizeof buffer - m_zs.avail_out;
        emit(buffer, made);
        m_current.compressedSize += made;
    } while (m_zs.avail_out == 0 || (flush == Z_FINISH && m_zs.avail_in > 0));
}

void ZipWriter::write(std::string_view data)
{
    if (!m_open || data.empty())
        return;
    m_current.crc = static_cast<std::uint32_t>(
        crc32(m_current.crc, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    m_current.size += data.size();
    if (m_current.compressed) {
        // zlib takes at most 4 GB at a time; pieces are far smaller.
        deflateInto(data, Z_NO_FLUSH);
    } else {
        emit(data.data(), data.size());
        m_current.compressedSize += data.size();
    }
}

std::optional<std::string> ZipWriter::end()
{
    if (!m_open)
        return std::nullopt;
    if (m_current.compressed)
        deflateInto({}, Z_FINISH);
    m_open = false;
    if (m_current.size >= kMax32 || m_current.compressedSize >= kMax32)
        return "The file " + m_current.name + " is larger than 4 GB, which the export cannot hold.";
    std::string descriptor;
    put32(descriptor, kDataDescriptor);
    put32(descriptor, m_current.crc);
    put32(descriptor, static_cast<std::uint32_t>(m_current.compressedSize));
    put32(descriptor, static_cast<std::uint32_t>(m_current.size));
    emit(descriptor.data(), descriptor.size());
    m_entries.push_back(m_current);
    return std::nullopt;
}

void ZipWriter::finish()
{
    std::uint64_t directoryStart = m_offset;
    for (const auto &entry : m_entries) {
        bool farOffset = entry.offset >= kMax32;
        std::string extra;
        if (farOffset) {
            put16(extra, 0x0001);
            put16(extra, 8);
            put64(extra, entry.offset);
        }
        std::string header;
        put32(header, kCentralHeader);
        put16(header, (3u << 8) | 45); // made on Unix, zip64-aware
        put16(header, farOffset ? 45 : 20);
        put16(header, kFlags);
        put16(header, entry.compressed ? 8 : 0);
        put16(header, m_time);
        put16(header, m_date);
        put32(header, entry.crc);
        put32(header, static_cast<std::uint32_t>(entry.compressedSize));
        put32(header, static_cast<std::uint32_t>(entry.size));
        put16(header, static_cast<std::uint16_t>(entry.name.size()));
        put16(header, static_cast<std::uint16_t>(extra.size()));
        put16(header, 0);              // comment
        put16(header, 0);              // disk
        put16(header, 0);              // internal attributes
        put32(header, 0100644u << 16); // a plain file, readable by all
        put32(header, farOffset ? kMax32 : static_cast<std::uint32_t>(entry.offset));
        header += entry.name;
        header += extra;
        emit(header.data(), header.size());
    }
    std::uint64_t directorySize = m_offset - directoryStart;
    std::uint64_t count = m_entries.size();
    bool zip64 = count >= 0xffff || directoryStart >= kMax32 || directorySize >= kMax32;
    std::string tail;
    if (zip64) {
        std::uint64_t endAt = m_offset;
        put32(tail, kZip64End);
        put64(tail, 44);
        put16(tail, 45);
        put16(tail, 45);
        put32(tail, 0);
        put32(tail, 0);
        put64(tail, count);
        put64(tail, count);
        put64(tail, directorySize);
        put64(tail, directoryStart);
        put32(tail, kZip64Locator);
        put32(tail, 0);
        put64(tail, endAt);
        put32(tail, 1);
    }
    put32(tail, kEnd);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
    put16(tail, zip64 ? 0xffff : static_cast<std::uint16_t>(count));
    put32(tail, zip64 ? kMax32 : static_cast<std::uint32_t>(directorySize));
    put32(tail, zip64 ? kMax32 : static_cast<std::uint32_t>(directoryStart));
    put16(tail, 0);
    emit(tail.data(), tail.size());
}

std::string ZipWriter::take()
{
    std::string out;
    out.swap(m_out);
    return out;
}

} // namespace gx::exporting
