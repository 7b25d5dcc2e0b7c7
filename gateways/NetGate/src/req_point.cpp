// Constant information of a point (12) and packed dynamic values by record index (60).
#include <cmath>
#include <cstring>

#include "client/RequestType.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq.h"
#include "gateways/NetGate/ngwreq_values.h"
#include "client/RecordHeader.h"

namespace {

// Serves two requests about points: one finds a point by group and point name and returns its
// fixed description, the other returns current values for a list of type and index pairs. The
// handlers check the request, read each record into the shared RecordDB and encode it straight
// into the answer packet. Since the next read reuses RecordDB, a record must be encoded before
// another is fetched. The encoders only fill the buffer they are given, so room in it is the
// handlers' concern.
constexpr const char* kLabel12 = "REQ_POINT_CONST_INFO(12)";
constexpr const char* kLabel60 = "REQ_PACK_DYN_VAL(60)";

// Both handlers pass the same getPointTypeSize() on as the record length, so a type must pass here
// before any record is read for it.
bool KnownType(int type) { return getPointTypeSize(type) > 0; }

// Raw range ends travel as i16: out-of-range values would wrap, so they are held at the ends.
std::int16_t RawI16(double v) {
  // NaN compares false with both limits below and would reach the integer cast, whose result is
  // then undefined.
  if (std::isnan(v)) return 0;
  // The fraction is dropped, not rounded: 12.9 gives 12 and -12.9 gives -12, while 40000 ends as
  // 32767.
  v = std::trunc(v);
  if (v < -32768.0) return -32768;
  if (v > 32767.0) return 32767;
  return std::int16_t(v);
}

// Bytes go over unconverted and no ending zero is added, so a text that fills its width arrives
// without one.
void CopyBytes(const RecordData& rec, std::size_t offset, std::size_t width, std::uint8_t* out) {
  for (std::size_t i = 0; i < width; ++i) out[i] = rec.Get<std::uint8_t>(offset + i);
}

// A name of the request's fixed field: non-empty, ended within the field and at most 80
// characters in CP866.
bool NameOk(const std::uint8_t* field) {
  // The zero must be found first: the conversion below is given no source length, so an unended
  // name could be read past its field.
  const void* nul = std::memchr(field, 0, NGW_NAME_MAX + 1);
  if (!nul || field[0] == 0) return false;
  char cp[NGW_NAME_MAX + 1];
  int n = utf8_to_cp866(reinterpret_cast<const char*>(field), cp, int(sizeof cp));
  return n > 0 && n <= NGW_NAME_MAX;
}

}  // namespace

void EncodePointConstInfo(int type, std::uint16_t index, const std::uint8_t* record,
                          std::size_t size, std::uint8_t* out) {
  // Fields that the type does not fill below reach the client as zeros, not as leftovers of the
  // packet buffer.
  std::memset(out, 0, PCI_SIZE);
  RecordData rec(const_cast<std::uint8_t*>(record), size);
  NgwPutI16(out + PCI_TYPE, std::int16_t(type));
  // The cast keeps all 16 bits: index 40000 is written as -25536 and is 40000 again when read as
  // unsigned.
  NgwPutI16(out + PCI_INDEX, std::int16_t(index));
  CopyBytes(rec, CommonRec::Description, PCI_DESCRIPTION_SIZE, out + PCI_DESCRIPTION);
  switch (type) {
    case RecType::Numeric:
      NgwPutI16(out + PCI_RAW_LOW, RawI16(rec.Get<double>(NumericRec::RawLow)));
      NgwPutI16(out + PCI_RAW_HIGH, RawI16(rec.Get<double>(NumericRec::RawHigh)));
      NgwPutF32(out + PCI_EU_LOW, float(rec.Get<double>(NumericRec::EuLow)));
      NgwPutF32(out + PCI_EU_HIGH, float(rec.Get<double>(NumericRec::EuHigh)));
      NgwPutF32(out + PCI_HIGH, float(rec.Get<double>(NumericRec::HighLimit)));
      NgwPutF32(out + PCI_HIGH_HIGH, float(rec.Get<double>(NumericRec::HighHighLimit)));
      NgwPutF32(out + PCI_LOW, float(rec.Get<double>(NumericRec::LowLimit)));
      NgwPutF32(out + PCI_LOW_LOW, float(rec.Get<double>(NumericRec::LowLowLimit)));
      CopyBytes(rec, NumericRec::Units, PCI_UNITS_SIZE, out + PCI_UNITS);
      break;
    case RecType::Logical:
      // Only the low byte of the 16-bit field is sent: 0x0103 would go out as 0x03.
      out[PCI_STATE_BITS] = std::uint8_t(rec.Get<std::int16_t>(LogicalRec::StateBits));
      out[PCI_ALARM_MASK] = std::uint8_t(rec.Get<std::uint16_t>(LogicalRec::AlarmStateMask));
      out[PCI_ALARM_LEVEL] = rec.Get<std::uint8_t>(RecHead::AlarmLevel);
      // MaxState is itself a valid state, so MaxState + 1 texts are laid out back to back.
      for (std::size_t s = 0; s <= LogicalRec::MaxState; ++s)
        CopyBytes(rec, LogicalRec::StateText(s), LogicalRec::StateTextSize,
                  out + PCI_STATE_TEXTS + LogicalRec::StateTextSize * s);
      break;
    case RecType::Accumulator:
      // This block leaves in the record's own layout, so a change of the record from this offset
      // on changes the answer too.
      CopyBytes(rec, 288, PCI_ACCU_SIZE, out + PCI_ACCU_BYTES);
      break;
    // Types without a case send just the type, index and description.
    default:
      break;
  }
}

DynValueItem DecodeDynValueItem(const std::uint8_t* in) {
  DynValueItem item;
  // Type and field are signed bytes: 0xFF becomes -1, whereas the index below stays unsigned.
  item.type = std::int8_t(in[DYN_ITEM_TYPE]);
  item.field = std::int8_t(in[DYN_ITEM_FIELD]);
  item.index = NgwGetU16(in + DYN_ITEM_INDEX);
  return item;
}

// An error element is just the result code, with no size, stamp or value; a reader must look at
// the result before it knows where the next element starts.
int EncodeDynValueError(int code, std::uint8_t* out) {
  NgwPutI16(out + DYN_ELEM_RESULT, std::int16_t(code));
  return DYN_ELEM_SHORT;
}

// Returns the bytes written, head plus valueSize(type). Nothing here checks the room in out;
// req_DynInfo60 does so with the same sum before the call.
int EncodeDynValueElem(int type, const std::uint8_t* record, std::size_t size, int correction,
                       std::uint8_t* out) {
  RecordData rec(const_cast<std::uint8_t*>(record), size);
  int v = valueSize(type);
  double stamp = rec.Get<double>(RecHead::TimeStamp);
  // A stamp the i32 seconds cannot hold (or no number at all) is sent as 0.
  if (!(std::fabs(stamp) < 2147483647.0)) stamp = 0;
  double whole = std::trunc(stamp);
  NgwPutI16(out + DYN_ELEM_RESULT, 0);
  NgwPutI16(out + DYN_ELEM_VSIZE, std::int16_t(v));
  // The zone correction touches whole seconds only and is added in 64 bits; the milliseconds come
  // from the uncorrected stamp.
  NgwPutI32(out + DYN_ELEM_SECONDS, std::int32_t(std::int64_t(whole) + correction));
  // Rounded, as the stamp was made: most f64 stamps lie just below their millisecond.
  NgwPutI16(out + DYN_ELEM_MILLIS, std::int16_t(TimeStamp2MSec(stamp)));
  NgwPutU32(out + DYN_ELEM_FLAGS, rec.Flags());
  std::uint8_t* value = out + DYN_ELEM_VALUE;
  switch (type) {
    case RecType::Numeric:
      NgwPutF64(value, rec.Get<double>(RecHead::Value));
      break;
    case RecType::Logical:
    case RecType::MultiState:
      value[0] = rec.Get<std::uint8_t>(RecHead::State);
      break;
    case RecType::Text:
      CopyBytes(rec, TextRec::Value, std::size_t(v), value);
      break;
    case RecType::Accumulator:
      NgwPutF64(value, rec.Get<double>(AccumulatorRec::Slot1));
      break;
    default:
      break;
  }
  return DYN_ELEM_HEAD + v;
}

void req_const_info_point(int sock) {
  const std::uint8_t* req = Log_con[sock].request;
  TcpPackHeader h = DecodeTcpPackHeader(req);
  const std::uint8_t* data = req + TCPPACK_HEADER;
  int type = h.ret_code;
  int any1 = 0;
  // The length is tested first because the name checks read both fixed fields. any1 tells the
  // client which test failed: 1 length, 2 type, 3 names.
  if (h.data_len != 2 * (NGW_NAME_MAX + 1)) any1 = 1;
  else if (!KnownType(type)) any1 = 2;
  else if (!NameOk(data) || !NameOk(data + NGW_NAME_MAX + 1)) any1 = 3;
  if (any1) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s.Ошибка ЗАПРОСА:ТипБД=%d,any1=%d", kLabel12, type,
             any1);
    MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, NGW_RC_BAD_REQUEST, any1, 0);
    return;
  }
  const char* group = reinterpret_cast<const char*>(data);
  const char* point = reinterpret_cast<const char*>(data + NGW_NAME_MAX + 1);
  if (Monitor_mode >= 3) {
    log_mesf(NGW_LOG_MAIN, 0, "%s: DB=%d,Грп='%s'", kLabel12, type, ngw_log_name(group, 0));
    log_mesf(NGW_LOG_MAIN, 0, "                Тчк='%s'", ngw_log_name(point, 1));
  }
  AnswerPacket* p = get_answ_struct(sock, h.msg_type, h.pack_ID);
  if (!p) return;
  std::uint16_t index = 0;
  int rc = get_GrpPntRecord(GszServerName, group, point, type, &index, RecordDB);
  if (rc == 0) {
    EncodePointConstInfo(type, index, RecordDB, std::size_t(getPointTypeSize(type)), AnswData(p));
    MakeAnswPack(sock, p, h.msg_type, h.pack_ID, 1, PACK_TYPE_LAST, PCI_SIZE, NGW_RC_DONE, 0, 0);
    return;
  }
  // A lost server replaces the lookup's own code, so the client does not take it for a missing
  // point.
  if (check_ZARN() < 0) rc = NGW_RC_NO_SERVER;
  if (Monitor_mode >= 1) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s: DB=%d,Грп='%s'", kLabel12, type,
             ngw_log_name(group, 0));
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "          Тчк='%s' Ошибка:ret_code=%d",
             ngw_log_name(point, 1), rc);
  }
  MakeAnswPack(sock, p, h.msg_type, h.pack_ID, 1, PACK_TYPE_LAST, 0, rc, 0, 0);
}

void req_DynInfo60(int sock) {
  const std::uint8_t* req = Log_con[sock].request;
  TcpPackHeader h = DecodeTcpPackHeader(req);
  int count = h.ret_code;
  // Dividing avoids an overflow from a huge count and also rejects a negative one. A remainder
  // shorter than one item is tolerated.
  if (h.data_len < 0 || h.data_len / DYN_ITEM_SIZE != count) {
    MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, NGW_RC_BAD_REQUEST, 1, 0);
    log_mesf(NGW_LOG_ERR, 1, "%s. Ответ:Ошибка в данных: ret_code=%d, any1=1", kLabel60,
             NGW_RC_BAD_REQUEST);
    return;
  }
  int correction = 0, any2 = 0;
  if (TZ_server != NGW_NO_ZONE && h.any1 != 0) {
    // Both zones are in minutes, the result in seconds: a client at -180 and a server at -240 give
    // 60 * 60 = 3600. A client zone of 0 leaves times uncorrected.
    correction = (h.any1 - TZ_server) * 60;
    any2 = TZ_server;
  }
  // The items are copied: the connection's buffer is not ours once an answer goes out.
  std::uint8_t items[TCPPACK_MAX_DATA];
  std::memcpy(items, req + TCPPACK_HEADER, std::size_t(count) * DYN_ITEM_SIZE);
  int next = 0, packet_no = 0;
  // Each pass builds and sends one packet; next carries the position in the list from one packet
  // to the following one.
  while (next < count) {
    AnswerPacket* p = get_answ_struct(sock, h.msg_type, h.pack_ID);
    if (!p) return;
    ++packet_no;
    std::uint8_t* out = AnswData(p);
    int used = 0, tried = 0, failed = 0;
    while (next < count) {
      DynValueItem item = DecodeDynValueItem(items + next * DYN_ITEM_SIZE);
      if (!KnownType(item.type)) {
        if (used + DYN_ELEM_SHORT > TCPPACK_MAX_DATA) break;
        used += EncodeDynValueError(DYN_ELEM_BAD_TYPE, out + used);
        ++next;
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s. Тип точки=%d ??. Элемент=%d", kLabel60,
                 item.type, next);
        continue;
      }
      if (Monitor_mode >= 4)
        log_mesf(NGW_LOG_MAIN, 1, "Запрос 60: type_DB=%d,point_index=%d,type_field=%d",
                 item.type, int(item.index), item.field);
      int size = getPointTypeSize(item.type);
      // Room for a full element is required before the read and before next moves on, so an item
      // that does not fit is neither lost nor read twice but opens the next packet.
      if (used + DYN_ELEM_HEAD + valueSize(item.type) > TCPPACK_MAX_DATA) break;
      ++next;
      ++tried;
      // The query gets a copy to work on, so item.index still holds what the client asked for when
      // it is logged.
      std::uint16_t index = item.index;
      int st = ZarnQuery(REQ_READ_RECORD_BY_INDEX, GszServerName, nullptr, item.type, nullptr,
                         &index, nullptr, size, 0, RecordDB);
      // The index is the client's, kept from its request 12: when the record there now is of
      // another type (the point removed and its index given to a new record), its bytes are
      // no value of the item's type.
      if (st == 1 && NgwGetU16(RecordDB + RecHead::Type) != item.type) {
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s. Тип точки=%d, а записи=%d. Индекс=%d",
                 kLabel60, item.type, int(NgwGetU16(RecordDB + RecHead::Type)), int(item.index));
        st = 0;
      }
      if (st == 1) {
        used += EncodeDynValueElem(item.type, RecordDB, std::size_t(size), correction, out + used);
      } else {
        ++failed;
        used += EncodeDynValueError(DYN_ELEM_UNREADABLE, out + used);
      }
    }
    int rc = NGW_RC_DONE;
    // One unreadable record is reported in its own element. Only when all reads of this packet
    // failed is the server checked; if it is gone, the elements are dropped and an empty last
    // packet carries the error. Items of unknown type are not counted as tried.
    if (tried > 0 && failed == tried && check_ZARN() < 0) {
      rc = NGW_RC_NO_SERVER;
      used = 0;
    }
    bool more = next < count && rc == NGW_RC_DONE;
    int sent = MakeAnswPack(sock, p, h.msg_type, h.pack_ID, packet_no,
                            more ? PACK_TYPE_MORE : PACK_TYPE_LAST, used, rc, 0, any2);
    // Sending can fail or the connection can close between packets, and the remaining items are
    // then abandoned.
    if (!more || sent < 0 || !ngw_conn_open(sock)) return;
  }
}
