#pragma once

// Fixed-size file records list their fields once, in file order, with their
// names, through a static `fields(record, visit)`; encoding and decoding both
// walk that one list, so a layout is declared once for both directions.
// A field is an integer, an array of fields, or a record of its own.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "host/little_endian.h"

namespace fenwaro {

namespace field_codec {

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class Field>
constexpr std::size_t bytesOf();

template <class Record>
constexpr std::size_t recordBytes() {
    Record r{};
    std::size_t n = 0;
    Record::fields(r, [&n](const char*, const auto& field) { n += bytesOf<std::remove_cvref_t<decltype(field)>>(); });
    return n;
}

template <class Field>
constexpr std::size_t bytesOf() {
    if constexpr (std::integral<Field>)
        return sizeof(Field);
    else if constexpr (IsArray<Field>::value)
        return std::tuple_size_v<Field> * bytesOf<typename Field::value_type>();
    else
        return recordBytes<Field>();
}

template <class Field>
constexpr void encode(const Field& field, std::uint8_t*& at) {
    if constexpr (std::integral<Field>) {
        storeLittleEndian(at, field);
        at += sizeof(Field);
    } else if constexpr (IsArray<Field>::value) {
        for (const auto& element : field) encode(element, at);
    } else {
        Field::fields(field, [&at](const char*, const auto& inner) { encode(inner, at); });
    }
}

template <class Field>
constexpr void decode(Field& field, const std::uint8_t*& at) {
    if constexpr (std::integral<Field>) {
        field = loadLittleEndian<Field>(at);
        at += sizeof(Field);
    } else if constexpr (IsArray<Field>::value) {
        for (auto& element : field) decode(element, at);
    } else {
        Field::fields(field, [&at](const char*, auto& inner) { decode(inner, at); });
    }
}

}  // namespace field_codec

// The little-endian bytes of a record, field by field.
template <class Record>
[[nodiscard]] constexpr std::array<std::uint8_t, Record::byteSize> encodeRecord(const Record& record) {
    static_assert(field_codec::recordBytes<Record>() == Record::byteSize);
    std::array<std::uint8_t, Record::byteSize> out{};
    std::uint8_t* at = out.data();
    field_codec::encode(record, at);
    return out;
}

// A record read back from its little-endian bytes (at least byteSize of them).
template <class Record>
[[nodiscard]] constexpr Record decodeRecord(const std::uint8_t* bytes) {
    static_assert(field_codec::recordBytes<Record>() == Record::byteSize);
    Record record{};
    field_codec::decode(record, bytes);
    return record;
}

}  // namespace fenwaro
