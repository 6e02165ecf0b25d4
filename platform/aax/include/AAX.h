#pragma once

// Stand-in for the plug-in SDK's basic types: result codes, four-character IDs, the chunk record,
// strings and the root interface of every object the host creates. Written for this project from
// what the plug-in relies on; it is not the SDK and carries none of its code.

#include <cstddef>
#include <cstdint>
#include <string>

typedef int32_t AAX_Result;
typedef uint32_t AAX_CTypeID;
typedef uint32_t AAX_CPropertyValue;
typedef int32_t AAX_EProperty;

enum : AAX_Result
{
    AAX_SUCCESS = 0,
    AAX_ERROR_NULL_OBJECT = -20004,
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_MALFORMED_CHUNK = -20026,
    AAX_ERROR_PLUGIN_NULL_PARAMETER = -20030
};

// What the entry points report when an exception reaches them.
constexpr AAX_Result AAX_RESULT_UNHANDLED_EXCEPTION = static_cast<AAX_Result>(0x8000FFFFu);

// 'abcd' as a 32-bit value, first character in the most significant byte.
constexpr AAX_CTypeID AAX_FourCC(const char (&s)[5])
{
    return (static_cast<AAX_CTypeID>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<AAX_CTypeID>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<AAX_CTypeID>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<AAX_CTypeID>(static_cast<unsigned char>(s[3]));
}

// A chunk as the host passes it: a fixed header, then fSize bytes of data. Header fields are in
// the machine's byte order. Records are allocated with AAX_ChunkRecordSize bytes.
struct AAX_SPlugInChunk
{
    int32_t fSize; // bytes of data after the header
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
    char fData[1]; // really fSize bytes
};

constexpr std::size_t AAX_kChunkHeaderSize = 56;
static_assert(offsetof(AAX_SPlugInChunk, fSize) == 0, "chunk layout");
static_assert(offsetof(AAX_SPlugInChunk, fVersion) == 4, "chunk layout");
static_assert(offsetof(AAX_SPlugInChunk, fManufacturerID) == 8, "chunk layout");
static_assert(offsetof(AAX_SPlugInChunk, fProductID) == 12, "chunk layout");
static_assert(offsetof(AAX_SPlugInChunk, fPlugInID) == 16, "chunk layout");
static_assert(offsetof(AAX_SPlugInChunk, fChunkID) == 20, "chunk layout");
static_assert(offsetof(AAX_SPlugInChunk, fName) == 24, "chunk layout");
static_assert(offsetof(AAX_SPlugInChunk, fData) == AAX_kChunkHeaderSize, "chunk layout");

// Bytes a chunk record with the given data size occupies.
inline std::size_t AAX_ChunkRecordSize(int32_t dataSize)
{
    return AAX_kChunkHeaderSize + static_cast<std::size_t>(dataSize > 0 ? dataSize : 0);
}

class AAX_CString
{
public:
    AAX_CString() = default;
    explicit AAX_CString(const char* text) : m_text(text ? text : "") {}
    void Set(const char* text) { m_text = text ? text : ""; }
    const char* Get() const { return m_text.c_str(); }
    const std::string& StdString() const { return m_text; }

private:
    std::string m_text;
};

// The root of every object the host creates through a creation procedure.
class IACFUnknown
{
public:
    virtual ~IACFUnknown() = default;
};

typedef IACFUnknown* (*AAX_CCreateObjectProc)();
