// History count (80) and history read (81) forward and backward.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/histread.h"
#include "client/records.h"
#include "gateways/NetGate/TcpPack.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwhist.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq.h"
#include "gateways/NetGate/src/hist_stream.h"

namespace {

constexpr const char* kLabel80 = "HIST_INFO(80)";
constexpr const char* kLabel81 = "HIST_READ(81)";
constexpr double kWindow = 43200.0;          // backward reads go in 12-hour windows
constexpr double kSame = 0.0005;             // samples this close count as at the same time
constexpr std::uint32_t kHistoryKinds = 0x1800;

int Returned(const HistExportBuffer* b) {
  int n = b->returned;
  if (n < 0) return 0;
  return n > HistSampleCapacity(b) ? HistSampleCapacity(b) : n;
}
double SampleTime(const HistExportBuffer* b, int i) { return HistExpSample(b, i)->time; }
// How many samples at the end of an export (n of them) share the last one's time.
int SamplesAtLastTime(const HistExportBuffer* b, int n) {
  int count = 0;
  while (count < n && SampleTime(b, n - 1 - count) == SampleTime(b, n - 1)) ++count;
  return count;
}

// The request's point: type, names and what the checks found.
struct HistPoint {
  int type = 0;
  std::string group, point;
  int check = 0;             // the last failing check, 0 when all passed
  std::uint16_t index = 0;
  std::uint32_t kind = 0;    // flags word AND 0x1800
};

// Checks 1-6 shared by 80 and 81: data_len, type, names. fixed: bytes before the names.
void CheckRequest(const std::uint8_t* data, const TcpPackHeader& h, int fixed, HistPoint& p) {
  int G = h.any1, P = h.any2;
  p.type = h.ret_code;
  if (h.data_len != G + P + fixed) p.check = 1;
  if (!ngw_hist_type_ok(p.type)) p.check = 2;
  if (G > NGW_HIST_NAME_FIELD) p.check = 3;
  bool group_ok = G >= 1 && G <= NGW_HIST_NAME_FIELD && data[fixed + G - 1] == 0;
  if (G <= NGW_HIST_NAME_FIELD && !group_ok) p.check = 4;
  if (P > NGW_HIST_NAME_FIELD) p.check = 5;
  // The point name lies behind the group name: its last byte is looked at where it surely
  // lies inside the request, behind a sane group name or in a data_len that adds up.
  bool point_inside = G >= 0 && (G <= NGW_HIST_NAME_FIELD || h.data_len == G + P + fixed);
  bool point_ok = P >= 1 && P <= NGW_HIST_NAME_FIELD && point_inside &&
                  data[fixed + G + P - 1] == 0;
  if (P <= NGW_HIST_NAME_FIELD && !point_ok) p.check = 6;
  if (group_ok) p.group = reinterpret_cast<const char*>(data + fixed);
  if (point_ok) p.point = reinterpret_cast<const char*>(data + fixed + G);
}

void LogPoint(const char* label, const HistPoint& p) {
  log_mesf(NGW_LOG_MAIN, 0, "%s: Грп='%s'\n", label, ngw_log_name(p.group.c_str(), 0));
  log_mesf(NGW_LOG_MAIN, 0, "    dbtype=%d,Тчк='%s'\n", p.type, ngw_log_name(p.point.c_str(), 1));
}

// The point's head (36 bytes by names) for its index and flags. 0, -1 server gone, -2 not read.
int ReadHead(HistPoint& p) {
  std::uint8_t head[64] = {};
  std::uint16_t index = 0;
  int rc = CSQuery(6, GszServerName, p.group.c_str(), ngw_hist_record_type(p.type),
                   p.point.c_str(), &index, nullptr, 36, head);
  if (rc != 1) return check_ZARN() < 0 ? NGW_RC_NO_SERVER : NGW_RC_NO_GROUP;
  p.index = index;
  p.kind = std::uint32_t(NgwGetI32(head + 20)) & kHistoryKinds;
  return 0;
}

// One history read's state.
struct Reader {
  NgwHistStream& out;
  const HistPoint& p;
  bool bounds;
  int limit;
  std::uint8_t elem[HELEM_MAX];

  void HistFailure(int err) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
             " ЗАПРОС %s: Ошибка чтения истории. HistErrno=%d(ret_code=-5)\n", kLabel81, err);
    out.Fail(NGW_RC_READ_FAILED, std::int16_t(err & 0xFFFF));
  }
  // Whether the last bound search failed: the answer is then the error, never a bound or an
  // end that the history did not give.
  bool BoundFailed() {
    int err = ngw_hist_bound_error();
    if (err == 0) return false;
    HistFailure(err);
    return true;
  }
  bool AppendSample(const HistExportBuffer* b, int i) {
    if (out.LimitReached()) return false;
    int size = put_hist_rec(b, elem, i, p.type);
    return out.Append(elem, size);
  }
  // A searched bound; the packet-less case is only logged, Append takes one.
  bool AppendBound(int size, const char* who) {
    if (out.LimitReached()) return false;
    if (BoundFailed()) return false;
    if (!out.filling() && out.sent() > 0)
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "!!%s: ОШИБКА, tp=NULL", who);
    return out.Append(elem, size);
  }
  bool AppendLeftBound(double S) {
    if (out.LimitReached()) return false;
    int size = getLeftBound(elem, p.index, p.type, S, 0.5, p.kind);
    if (BoundFailed()) return false;
    return out.Append(elem, size);
  }

  void Forward(double S, double E);
  void Backward(double H, double L);
};

void Reader::Forward(double S, double E) {
  const int M = ngw_hist_chunk(p.type);
  double pos = S;
  bool first = true, left_sent = false, right_in_export = false;
  double export_last = -1;   // last sample of the last export, -1 when it had none
  int sent_at_pos = 0;       // samples at the position that the export before sent
  for (;;) {
    double now = hist_now();
    bool beyond = pos > now;
    double from = beyond ? now : pos;
    int want = 0;
    if (limit > 0) {
      // What the limit leaves, the samples the export will begin with that are not sent (one at
      // or before the start, or those at the position that the export before sent), and one
      // more, so that an export holding more than the limit shows the read was cut by it.
      // Counted wide: a limit near the largest i32 is no count at all, never a wrapped one.
      long long rest = (long long)limit - out.sent() + (first ? 1 : sent_at_pos) + 1;
      want = rest > M ? 0 : int(rest);
    }
    int err = 0;
    HistExportBuffer* b = ngw_hist_export(p.index, p.type, from, E, want, p.kind, &err);
    if (!b) return HistFailure(err);
    int n = Returned(b);
    int i = 0, k = n;
    if (beyond) {
      // Only the last sample earlier than the asked start is of use (as its left bound).
      i = n;
      for (int j = n - 1; j >= 0; --j)
        if (SampleTime(b, j) < pos) {
          i = j;
          break;
        }
      k = n - i;
    }
    double last;
    if (k == 0) {
      last = E;
      if (bounds && first && !left_sent) {
        left_sent = true;
        AppendLeftBound(S);
      }
    } else {
      last = SampleTime(b, n - 1);
      // The samples that lead the export outside what is still to send: every one before the
      // position (the last of them stays as the left bound with bounds in the first round);
      // then, in the first round, one at the start when none lay before it: a client asking on
      // from the time of the last sample it got holds that one, but maybe not every other of
      // that time, which are sent (one again rather than any lost); in a later round, those at
      // the position that the export before sent (several samples may share its time).
      int lead = i;
      while (lead < n && SampleTime(b, lead) < pos) ++lead;
      if (first) {
        if (lead == i && lead < n && SampleTime(b, lead) == pos) ++lead;
      } else {
        for (int same = 0; lead < n && same < sent_at_pos && SampleTime(b, lead) == pos; ++same)
          ++lead;
      }
      if (lead > i) {
        bool keep = bounds && first;
        if (keep && lead < n && std::fabs(SampleTime(b, lead) - pos) <= kSame) keep = false;
        if (keep) {
          left_sent = true;
          i = lead - 1;
        } else {
          i = lead;
        }
        k = n - i;
        if (k == 0) last = E;
      }
      // Samples after the end: the first of them is the right bound with bounds, none is sent
      // without.
      int after = 0;
      while (after < k && SampleTime(b, i + k - 1 - after) > E) ++after;
      if (after > 0) {
        if (bounds) {
          right_in_export = true;
          k -= after - 1;
        } else {
          k -= after;
        }
      }
      for (int j = i; j < i + k; ++j) {
        if (bounds && first && !left_sent) {
          left_sent = true;
          if (!AppendLeftBound(S)) break;
        }
        if (!AppendSample(b, j)) break;
      }
    }
    export_last = n > 0 ? SampleTime(b, n - 1) : -1;
    const int at_last = SamplesAtLastTime(b, n);
    std::free(b);
    if (out.dead()) return;
    if (bounds && first && !left_sent) {
      left_sent = true;
      AppendLeftBound(S);
      if (out.dead()) return;
    }
    // An export cut by what it may hold, or by the count asked: the read goes on, unless the
    // limit is used up (noted then, so the client knows to ask on).
    bool cut = n == M || (want > 0 && n >= want);
    bool more = cut && E > last && last > pos && !out.LimitReached();
    if (!more) break;
    // Every sample of the export at its last time was sent: the next export starts with them.
    sent_at_pos = at_last;
    pos = last;
    first = false;
  }
  if (out.dead()) return;
  if (bounds && !right_in_export && !out.LimitReached() &&
      !(export_last >= 0 && std::fabs(export_last - E) <= kSame)) {
    if (Monitor_mode >= 4) log_mesf(NGW_LOG_MAIN, 0, "getHist_of_Start: ДОБАВЛЯЕМ ПРАВУЮ ГРАНИЦУ");
    int size = getHistAfterTime(p.index, p.type, E, p.kind, elem, nullptr);
    AppendBound(size, "getHist_of_Start");
  }
  if (out.dead()) return;
  if (Monitor_mode >= 3)
    log_mesf(NGW_LOG_MAIN, 0, " %s: Записей для клиента=%d\n", kLabel81, out.sent());
  out.Finish();
}

void Reader::Backward(double H, double L) {
  const int M = ngw_hist_chunk(p.type);
  double wend = H, wstart;
  // The window's length: narrowed to what one export holds on a point logged often, widened
  // again where it is logged seldom.
  double width = kWindow;
  bool last_window = H - L <= width;
  wstart = last_window ? L : H - width;
  double prev_oldest = hist_now() + 1000;
  long total = 0;
  bool first = true, left_sent = false;
  for (;;) {
    double now = hist_now();
    bool beyond = wstart > now;
    double from = beyond ? now : wstart;
    int err = 0;
    HistExportBuffer* b = ngw_hist_export(p.index, p.type, from, wend, 0, p.kind, &err);
    if (!b) return HistFailure(err);
    int n = Returned(b);
    int i0 = 0, top = n - 1;
    if (beyond)   // only the samples earlier than the window start
      while (top >= 0 && SampleTime(b, top) >= wstart) --top;
    int k = top - i0 + 1;
    double first_time = k > 0 ? SampleTime(b, i0) : wstart;
    double last_time = k > 0 ? SampleTime(b, top) : wstart;
    if (HistExpStatus(b) == HIST_STATUS_MORE && k > 0 && last_time < wend && !beyond &&
        last_time - first_time > kSame) {
      // The export was cut: it holds the window's oldest samples only. The window is read
      // again, narrowed to a little less than the time those samples took, so that it fits
      // one export; every such read narrows it at least a tenth, and the narrowed width
      // serves the windows before it too.
      double old = wstart;
      width = 0.9 * (last_time - first_time);
      wstart = wend - width;
      last_window = false;
      log_mesf(NGW_LOG_MAIN, 0, " %s: Повторное чтение.Начало:Было=%.3f,Стало=%.3f, Конец=%.3f",
               kLabel81, old, wstart, wend);
      std::free(b);
      continue;
    }
    // An export that is whole and holds few samples: the next windows may be wider again.
    if (HistExpStatus(b) != HIST_STATUS_MORE && n < M / 4 && width < kWindow)
      width = std::min(kWindow, width * 2);
    total += k;
    bool skip = false;
    if (first) {
      if (k == 1 && SampleTime(b, top) > wend) {
        if (!bounds) {
          --total;
          k = 0;
          skip = true;
        }
      } else {
        double newest = k > 0 ? SampleTime(b, top) : 10000.0;
        if (std::fabs(newest - wend) <= kSame) {
          if (!bounds) {
            --top;
            --k;
            --total;
          }
        } else if (bounds) {
          int size = getHistAfterTime(p.index, p.type, H, p.kind, elem, nullptr);
          AppendBound(size, "getHist_of_End");
        }
      }
    }
    if (!skip) {
      // The samples on the seam with the window before were sent with it (every one of them:
      // several samples may share that time).
      while (k > 0 && SampleTime(b, top) == prev_oldest) {
        --top;
        --k;
        --total;
      }
      prev_oldest = first_time;
      if (last_window && k > 0 && std::fabs(SampleTime(b, i0) - L) <= kSame) {
        if (!bounds) {
          ++i0;
          --k;
        } else {
          left_sent = true;
        }
      }
      for (int j = top; j >= i0; --j)
        if (!AppendSample(b, j)) break;
    }
    log_mesf(NGW_LOG_MAIN, 0, "n_rec=%d,next_Start=%.3f,next_End=%.3f,firstRec_time=%.4f", n,
             wstart, wend, first_time);
    std::free(b);
    first = false;
    if (out.dead()) return;
    if (out.limit_hit() || last_window) break;
    if (k > 0 && first_time < wstart) wstart = first_time;
    if (wstart - L <= 0.001) break;
    if (k <= 0) {
      // Nothing in this window: go straight to the newest sample before it.
      double t = -1;
      getHistBeforeTime(p.index, p.type, wstart, p.kind, elem, &t);
      if (BoundFailed()) return;
      if (t < 0.5 || t < L) break;
      wend = t;
    } else {
      wend = wstart;
    }
    wstart = wend - width;
    if (wstart <= L) {
      wstart = L;
      last_window = true;
    }
  }
  if (bounds && !left_sent && !out.LimitReached()) {
    if (Monitor_mode >= 4) log_mesf(NGW_LOG_MAIN, 0, "getHist_of_End: ДОБАВЛЯЕМ ПРАВУЮ ГРАНИЦУ");
    int size = getHistBeforeTime(p.index, p.type, wstart, p.kind, elem, nullptr);
    AppendBound(size, "getHist_of_Start");
  }
  if (out.dead()) return;
  if (Monitor_mode >= 3)
    log_mesf(NGW_LOG_MAIN, 0, " %s: Записей истории=%ld,Записей для клиента=%d\n", kLabel81,
             total, out.sent());
  out.Finish();
}

}  // namespace

void GetHistInfo(int sock) {
  std::uint8_t req[TCPPACK_REQUEST_ROOM];
  std::memcpy(req, Log_con[sock].request, sizeof req);
  TcpPackHeader h = DecodeTcpPackHeader(req);
  const std::uint8_t* data = req + TCPPACK_HEADER;
  HistPoint p;
  CheckRequest(data, h, int(HINFO_NAMES), p);
  double start = NgwGetF64(data + HINFO_START), end = NgwGetF64(data + HINFO_END);
  // Times that are no numbers cannot be ordered: refused like a start after the end.
  if (!(start <= end)) p.check = 7;
  if (p.check) {
    log_mesf(NGW_LOG_MAIN, 1, "%s. Ответ:Ошибка ЗАПРОСА: ret_code=%d, any1=%d", kLabel80,
             NGW_RC_BAD_REQUEST, p.check);
    MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, NGW_RC_BAD_REQUEST, p.check, 0);
    return;
  }
  if (Monitor_mode >= 3) {
    char s1[40], s2[40];
    LogPoint(kLabel80, p);
    log_mesf(NGW_LOG_MAIN, 0, "   Начало: %s, Конец: %s\n", timeInString(s1, start),
             timeInString(s2, end));
  }
  AnswerPacket* tp = get_answ_struct(sock, h.msg_type, h.pack_ID);
  if (!tp) return;
  int ret = 0;
  std::int32_t total = 0;
  int rc = ReadHead(p);
  if (rc != 0) {
    ret = rc;
  } else {
    const int M = ngw_hist_chunk(p.type);
    int counted_at_start = 0;   // samples at the start that the export before counted
    for (;;) {
      int err = 0;
      HistExportBuffer* b = ngw_hist_export(p.index, p.type, start, end, 0, p.kind, &err);
      if (!b) {
        log_mesf(NGW_LOG_MAIN, 0, " ЗАПРОС %s: Ошибка чтения истории. HistErrno=%d\n", kLabel80,
                 err);
        ret = NGW_RC_NO_POINT;
        break;
      }
      int n = Returned(b);
      // Only the samples within the interval count: none before the start or after the end
      // that the historian adds around it, and on a later export none of those at its start
      // that the export before counted already (several samples may share that time).
      int passed = 0;
      for (int i = 0; i < n; ++i) {
        const double t = SampleTime(b, i);
        if (t < start || t > end) continue;
        if (t == start && passed < counted_at_start) {
          ++passed;
          continue;
        }
        ++total;
      }
      double last = n > 0 ? SampleTime(b, n - 1) : end;
      if (last < start) last = end;   // nothing of the interval in it
      counted_at_start = SamplesAtLastTime(b, n);
      bool more = n == M && end > last && last > start;
      std::free(b);
      if (!more) break;
      // Samples closer together than any step would be skipped: the next export begins at the
      // last one counted.
      start = last;
      if (start > hist_now()) break;   // nothing can lie beyond now; the export would refuse it
    }
  }
  int data_len = 0;
  if (ret == 0) {
    NgwPutI32(AnswData(tp), total);
    data_len = 4;
    if (Monitor_mode >= 3)
      log_mesf(NGW_LOG_MAIN, 0, " %s: Записей истории=%d\n", kLabel80, int(total));
  }
  MakeAnswPack(sock, tp, h.msg_type, h.pack_ID, 1, PACK_TYPE_LAST, data_len, ret, 0, 0);
}

void GetHistData(int sock) {
  std::uint8_t req[TCPPACK_REQUEST_ROOM];
  std::memcpy(req, Log_con[sock].request, sizeof req);
  TcpPackHeader h = DecodeTcpPackHeader(req);
  const std::uint8_t* data = req + TCPPACK_HEADER;
  HistPoint p;
  CheckRequest(data, h, int(HREAD_NAMES), p);
  bool bounds = NgwGetI32(data + HREAD_BOUNDS) == 1;
  int limit = NgwGetI32(data + HREAD_LIMIT);
  double start = NgwGetF64(data + HREAD_START), end = NgwGetF64(data + HREAD_END);
  if (start < 0) {
    start = 0;
    bounds = false;
  }
  if (end < 0) {
    end = hist_now();
    bounds = false;
  }
  if (start == 0) start = 0.5;
  if (end == 0) end = 0.5;
  if (Monitor_mode >= 2) {
    char s1[40], s2[40];
    LogPoint(kLabel81, p);
    log_mesf(NGW_LOG_MAIN, 0, "  Start: %s (%.3f), Bnds=%d,NumRecs=%d\n",
             timeInString(s1, start), start, bounds ? 1 : 0, limit);
    log_mesf(NGW_LOG_MAIN, 0, "    End: %s (%.3f)\n", timeInString(s2, end), end);
  }
  int ret = 0;
  const char* reason = "";
  if (p.check) {
    ret = NGW_RC_BAD_REQUEST;
    reason = "Ошибка данных ЗАПРОСА";
  } else if ((ret = ReadHead(p)) != 0) {
    reason = "Ошибка ЧТЕНИЯ БД для точки";
  } else if (p.kind == 0) {
    ret = NGW_RC_NO_POINT;
    reason = "Для точки не задан 'Сбор истории'";
  }
  if (ret != 0) {
    MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, ret, p.check, 0);
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s. Ответ: %s: ret_code=%d, any1=%d", kLabel81,
             reason, ret, p.check);
    return;
  }
  NgwHistStream out(sock, h.msg_type, h.pack_ID, limit);
  Reader r{out, p, bounds, limit > 0 ? limit : 0, {}};
  if (!(end < start)) r.Forward(start, end);
  else r.Backward(start, end);
}
