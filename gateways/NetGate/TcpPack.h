// NetGate's packet on the TCP stream, both directions: a 16-byte header (eight little-endian
// i16) and at most 1424 data bytes. A request is one packet; an answer one or more packets
// with the request's msg_type and pack_ID, numbered from 1, all but the last marked 170.
//
// The one place that knows the packet layout: encode and decode it with the functions below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/ByteOrder.h"

constexpr std::size_t TCPPACK_OFF_MSG_TYPE = 0;
constexpr std::size_t TCPPACK_OFF_PACK_ID = 2;
constexpr std::size_t TCPPACK_OFF_PACKET_NO = 4;
constexpr std::size_t TCPPACK_OFF_PACKET_TYPE = 6;
constexpr std::size_t TCPPACK_OFF_DATA_LEN = 8;
constexpr std::size_t TCPPACK_OFF_RET_CODE = 10;
constexpr std::size_t TCPPACK_OFF_ANY1 = 12;
constexpr std::size_t TCPPACK_OFF_ANY2 = 14;
constexpr std::size_t TCPPACK_HEADER = 16;

constexpr int TCPPACK_MAX_DATA = 1424;             // data bytes of one packet
constexpr std::size_t TCPPACK_REQUEST_ROOM = 1440; // header and the data of one request
constexpr std::size_t TCPPACK_ANSWER_ROOM = 1426;  // data room of an answer packet

constexpr std::int16_t PACK_TYPE_LAST = 1;         // last (or only) packet of an answer
constexpr std::int16_t PACK_TYPE_MORE = 170;       // more packets of the answer follow

struct TcpPackHeader {
  std::int16_t msg_type = 0;
  std::int16_t pack_ID = 0;
  std::int16_t packet_no = 0;
  std::int16_t packet_type = 0;
  std::int16_t data_len = 0;
  std::int16_t ret_code = 0;
  std::int16_t any1 = 0;
  std::int16_t any2 = 0;
};

// Little-endian field access for the packet and for the request layouts behind it: the suite's
// byte-order helpers under the names the gateway's code uses.
inline std::int16_t NgwGetI16(const std::uint8_t* p) { return LeGetI16(p); }
inline std::uint16_t NgwGetU16(const std::uint8_t* p) { return LeGetU16(p); }
inline std::int32_t NgwGetI32(const std::uint8_t* p) { return LeGetI32(p); }
inline double NgwGetF64(const std::uint8_t* p) { return LeGetF64(p); }
inline void NgwPutI16(std::uint8_t* p, std::int16_t v) { LePutI16(p, 0, v); }
inline void NgwPutU16(std::uint8_t* p, std::uint16_t v) { LePutU16(p, 0, v); }
inline void NgwPutI32(std::uint8_t* p, std::int32_t v) { LePutI32(p, 0, v); }
inline void NgwPutU32(std::uint8_t* p, std::uint32_t v) { LePutU32(p, 0, v); }
inline void NgwPutF32(std::uint8_t* p, float v) { LePutF32(p, 0, v); }
inline void NgwPutF64(std::uint8_t* p, double v) { LePutF64(p, 0, v); }

inline void EncodeTcpPackHeader(const TcpPackHeader& h, std::uint8_t* out) {
  NgwPutI16(out + TCPPACK_OFF_MSG_TYPE, h.msg_type);
  NgwPutI16(out + TCPPACK_OFF_PACK_ID, h.pack_ID);
  NgwPutI16(out + TCPPACK_OFF_PACKET_NO, h.packet_no);
  NgwPutI16(out + TCPPACK_OFF_PACKET_TYPE, h.packet_type);
  NgwPutI16(out + TCPPACK_OFF_DATA_LEN, h.data_len);
  NgwPutI16(out + TCPPACK_OFF_RET_CODE, h.ret_code);
  NgwPutI16(out + TCPPACK_OFF_ANY1, h.any1);
  NgwPutI16(out + TCPPACK_OFF_ANY2, h.any2);
}

inline TcpPackHeader DecodeTcpPackHeader(const std::uint8_t* in) {
  TcpPackHeader h;
  h.msg_type = NgwGetI16(in + TCPPACK_OFF_MSG_TYPE);
  h.pack_ID = NgwGetI16(in + TCPPACK_OFF_PACK_ID);
  h.packet_no = NgwGetI16(in + TCPPACK_OFF_PACKET_NO);
  h.packet_type = NgwGetI16(in + TCPPACK_OFF_PACKET_TYPE);
  h.data_len = NgwGetI16(in + TCPPACK_OFF_DATA_LEN);
  h.ret_code = NgwGetI16(in + TCPPACK_OFF_RET_CODE);
  h.any1 = NgwGetI16(in + TCPPACK_OFF_ANY1);
  h.any2 = NgwGetI16(in + TCPPACK_OFF_ANY2);
  return h;
}
