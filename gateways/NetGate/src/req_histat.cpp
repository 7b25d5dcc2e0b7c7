// Values of a point at a list of time stamps (86): the sample at the time stamp, else the value
// held from the last usable sample before it, or for numeric points interpolated to the next.
#include <cstdint>
#include <cstring>
#include <string>

#include "client/records.h"
#include "gateways/NetGate/TcpPack.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwhist.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq.h"
#include "gateways/NetGate/src/hist_stream.h"

namespace {

constexpr const char* kLabel86 = "HIST_AT_TIME(86)";
constexpr double kAtTime = 0.01;   // a sample this close before a time stamp is its value

double lin_conv(double t, double t1, double v1, double t2, double v2) {
  if (t2 == t1) return v1;
  return v1 + (v2 - v1) * (t - t1) / (t2 - t1);
}

// The element of one time stamp into out; returns its size, or -1 when the historian failed
// (its error into *err): no sample is then known, and none may be claimed. The unusable
// samples on either side are passed over inside the searches: a run of them, however long,
// costs a search and not a search for each.
int getHistRecAtTime(int index, int type, std::uint32_t kind, double t, std::uint8_t* out,
                     int* err) {
  std::uint8_t left[HELEM_MAX], right[HELEM_MAX];
  std::uint8_t flags = 0;
  bool passed = false;
  bool text = type == 3;
  getLeftBound(left, index, type, t, -kAtTime, kind, &passed);
  if ((*err = ngw_hist_bound_error()) != 0) return -1;
  double lt = hist_elem_time(left);
  if (lt < 0.5) {
    flags = VAT_NO_SAMPLE | (passed ? VAT_PASSED : 0);
    out[VATE_FLAGS] = flags;
    if (text) {
      NgwPutU16(out + VATE_VALUE, 1);
      out[VATE_TEXT] = 0;
      return int(VATE_TEXT) + 1;
    }
    std::memset(out + VATE_VALUE, 0, 8);
    return int(VATE_SIZE);
  }
  if (t - lt <= kAtTime) {
    flags = 0;
  } else if (type == 0 || type == 1) {
    double rt = -1;
    bool passedRight = false;
    getHistAfterTime(index, type, t, kind, right, &rt, &passedRight);
    if ((*err = ngw_hist_bound_error()) != 0) return -1;
    passed = passed || passedRight;
    if (rt < 0) {
      flags = VAT_HELD | VAT_PASSED;
    } else {
      flags = VAT_HELD | (passed ? VAT_PASSED : 0);
      double v = lin_conv(t, lt, hist_elem_value(left, type), rt, hist_elem_value(right, type));
      NgwPutF64(left + HELEM_VALUE, v);
    }
  } else {
    flags = VAT_HELD | (passed ? VAT_PASSED : 0);
  }
  out[VATE_FLAGS] = flags;
  if (text) {
    std::uint16_t len = NgwGetU16(left + HELEM_VALUE);
    std::memcpy(out + VATE_VALUE, left + HELEM_VALUE, 2u + len);
    return int(VATE_TEXT) + len;
  }
  std::memcpy(out + VATE_VALUE, left + HELEM_VALUE, 8);
  return int(VATE_SIZE);
}

}  // namespace

void histAtTime(int sock) {
  std::uint8_t req[TCPPACK_REQUEST_ROOM];
  std::memcpy(req, Log_con[sock].request, sizeof req);
  TcpPackHeader h = DecodeTcpPackHeader(req);
  const std::uint8_t* data = req + TCPPACK_HEADER;
  int type = h.ret_code;
  int T = h.any1;
  int G = NgwGetI16(data + HAT_GROUP_LEN), P = NgwGetI16(data + HAT_POINT_LEN);
  int O = (G + P + 4 + 7) / 8 * 8;
  int check = 0;
  // Lengths from the data are looked at only inside the request's own bytes.
  bool lengths_in = h.data_len >= int(HAT_NAMES);
  bool lengths_add_up = lengths_in && h.data_len == O + 8 * T;
  if (!lengths_add_up) {
    check = 1;
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0,
             "%s: data_length=%d,off_tms=%d,n_tms=%d,gr_len=%d,pnt_len=%d\n", kLabel86,
             h.data_len, O, T, G, P);
  }
  if (!ngw_hist_type_ok(type)) check = 2;
  if (G > NGW_HIST_NAME_FIELD) check = 3;
  bool group_ok = G >= 1 && G <= NGW_HIST_NAME_FIELD && data[HAT_NAMES + G - 1] == 0;
  if (G <= NGW_HIST_NAME_FIELD && !group_ok) check = 4;
  if (P > NGW_HIST_NAME_FIELD) check = 5;
  // The point name's last byte is looked at where it surely lies inside the request: behind a
  // sane group name, or before the stamps of a data_len that adds up.
  bool point_inside = G >= 0 && (G <= NGW_HIST_NAME_FIELD || (lengths_add_up && T >= 0));
  bool point_ok = P >= 1 && P <= NGW_HIST_NAME_FIELD && point_inside &&
                  data[HAT_NAMES + G + P - 1] == 0;
  if (P <= NGW_HIST_NAME_FIELD && !point_ok) check = 6;
  if (T < 1) check = 7;
  std::string group = group_ok ? reinterpret_cast<const char*>(data + HAT_NAMES) : "";
  std::string point = point_ok ? reinterpret_cast<const char*>(data + HAT_NAMES + G) : "";
  if (Monitor_mode >= 2) {
    char when[40];
    double t0 = check == 0 ? NgwGetF64(data + O) : 0;
    log_mesf(NGW_LOG_MAIN, 0, "%s: Грп='%s'\n", kLabel86, ngw_log_name(group.c_str(), 0));
    log_mesf(NGW_LOG_MAIN, 0, "    dbtype=%d,Тчк='%s'\n", type, ngw_log_name(point.c_str(), 1));
    log_mesf(NGW_LOG_MAIN, 0, "  Меток времени=%d, Первая метка: %s (%.3f)\n", T,
             timeInString(when, t0), t0);
  }
  int ret = 0;
  const char* reason = "";
  std::uint16_t index = 0;
  std::uint32_t kind = 0;
  if (check) {
    ret = NGW_RC_BAD_REQUEST;
    reason = "Ошибка данных ЗАПРОСА";
  } else {
    std::uint8_t head[64] = {};
    int rc = CSQuery(6, GszServerName, group.c_str(), ngw_hist_record_type(type), point.c_str(),
                     &index, nullptr, 36, head);
    if (rc != 1) {
      ret = check_ZARN() < 0 ? NGW_RC_NO_SERVER : NGW_RC_NO_GROUP;
      reason = "Ошибка ЧТЕНИЯ БД для точки";
    } else {
      kind = std::uint32_t(NgwGetI32(head + 20)) & 0x1800u;
      if (kind == 0) {
        ret = NGW_RC_NO_POINT;
        reason = "Для точки не задан 'Сбор истории'";
      }
    }
  }
  if (ret != 0) {
    MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, ret, check, 0);
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s. Ответ: %s: ret_code=%d,any1=%d,any2=%d",
             kLabel86, reason, ret, check, 0);
    return;
  }
  NgwHistStream out(sock, h.msg_type, h.pack_ID, 0);
  std::uint8_t elem[VATE_TEXT + 305];
  for (int i = 0; i < T; ++i) {
    double t = NgwGetF64(data + O + 8 * i);
    int err = 0;
    int size = getHistRecAtTime(index, type, kind, t, elem, &err);
    if (size < 0) {
      // The reader failed: an error answer now, not "no sample" for this and every stamp after.
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
               "%s: Ошибка чтения истории. HistErrno=%d(ret_code=-5)\n", kLabel86, err);
      out.Fail(NGW_RC_READ_FAILED, std::int16_t(err & 0xFFFF));
      return;
    }
    if (Monitor_mode >= 4) {
      char when[40];
      log_mesf(NGW_LOG_MAIN, 0, " histAtTime: Метка времени: %s (%.3f), sizeAnswElem=%d\n",
               timeInString(when, t), t, size);
    }
    if (!out.Append(elem, size)) return;
  }
  out.Finish();
}
