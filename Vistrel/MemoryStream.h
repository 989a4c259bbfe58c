#pragma once

#include "Util/BinaryStream.h"

#include <cstdint>
#include <string>
#include <vector>

// A byte stream in memory: what a camera or a camera file writes, kept to compare
// values or to read them back.
class MemoryStream : public Kelto::Util::BinaryStream
{
public:
    explicit MemoryStream(std::string name = "memory", std::vector<uint8_t> bytes = {});

    void Read(uint32_t size, void* buffer) override;
    void Write(uint32_t size, const void* buffer) override;
    uint64_t Tell() override;
    void Seek(uint64_t position) override;
    uint64_t GetSize() override;
    bool IsEOF() override;
    std::string GetName() const override;

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::string m_name;
    std::vector<uint8_t> m_bytes;
    uint64_t m_position = 0;
};
