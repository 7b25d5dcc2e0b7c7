// Alarm and event lines: the column layout file, date codes and the two line builders.
#include "client/alevformat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"

AlEvFormat GstAlEvFormat{};

namespace {

// Record flag bits the lines look at.
constexpr uint32_t kActive = 0x2, kUnacked = 0x4, kControlFailed = 0x200;
constexpr uint32_t kTimedOut = 0x100000, kReportedFailed = 0x200000;
constexpr uint32_t kHH = 0x1000000, kH = 0x2000000, kL = 0x4000000, kLL = 0x8000000;
constexpr uint32_t kRising = 0x10000000, kFalling = 0x20000000, kOutOfRange = 0x40000000;

constexpr int kMarkerBase = 28500, kAlarmBase = 28600, kAcknowledged = 28610;
constexpr int kLogicalBase = 28701, kOtherEvent = 28013, kNodeWord = 29376;
// A value held by the operator (record flag 0x40): the line says so in place of the alarm text.
constexpr uint32_t kOverwritten = 0x40;
constexpr int kOperatorValueSet = 28926;
constexpr int kLineBytes = 320, kPiecesBytes = 322, kMaxPieces = 10;

bool Continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Bytes of the first maxChars characters of text (at most maxBytes when given).
size_t CutChars(const char* text, int maxChars) {
  size_t b = 0;
  int c = 0;
  while (text[b] && c < maxChars) {
    ++b;
    while (text[b] && Continuation(text[b])) ++b;
    ++c;
  }
  return maxChars <= 0 ? 0 : b;
}

int CharsOf(const char* text, size_t bytes) {
  int c = 0;
  for (size_t i = 0; i < bytes; ++i)
    if (!Continuation(text[i])) ++c;
  return c;
}

// A message text in UTF-8 (the message files are CP866; converting UTF-8 changes nothing).
struct Msg {
  char text[2 * kMsgTextMaxChars + 8];
  int attribute = 0;
  explicit Msg(int number) {
    const char* t = GetMsg(number, &attribute);
    text[0] = 0;
    if (t) cp866_to_unc(t, text, int(sizeof text));
  }
  bool missing() const {
    return MsgMissing(text);
  }
};

// A fixed text field of the record (CP866, NUL-terminated or full) in UTF-8, as the line is.
template <size_t N>
std::string Field(const char (&f)[N]) {
  char text[2 * N + 1];
  if (cp866_to_unc(std::string(f, strnlen(f, N)).c_str(), text, int(sizeof text)) < 0)
    text[sizeof text - 1] = 0;
  return text;
}

// The line under construction: blanks, then texts placed at character columns (or bytes).
class Line {
 public:
  Line(char* buf, int cap, AlmMsgPieces* pieces) : buf_(buf), cap_(cap), pieces_(pieces) {}
  void Clear() {
    std::memset(buf_, ' ', size_t(cap_));
    buf_[cap_] = 0;
  }
  int ByteOfColumn(int col) const {
    int b = 0;
    for (int c = 0; b < cap_ && c < col; ++c) {
      ++b;
      while (b < cap_ && Continuation(buf_[b])) ++b;
    }
    return b;
  }
  // Writes at most maxChars characters of text at column col; the characters written.
  int Put(int col, const char* text, int maxChars) {
    if (col < 0 || maxChars <= 0 || !text) return 0;
    int off = ByteOfColumn(col);
    size_t n = PutBytes(off, text, CutChars(text, maxChars));
    int chars = CharsOf(text, n);
    if (pieces_ && n > 0 && count_ < kMaxPieces) {
      pieces_->startColumn[count_] = col;
      pieces_->startByte[count_] = off;
      pieces_->chars[count_] = chars;
      pieces_->bytes[count_] = int(n);
      pieces_->inUse[count_] = 1;
      ++count_;
    }
    return chars;
  }
  // Writes at most maxBytes bytes of text at byte off, whole characters only.
  size_t PutBytes(int off, const char* text, size_t maxBytes) {
    if (off < 0 || off >= cap_) return 0;
    size_t len = strnlen(text, maxBytes);
    size_t n = std::min(len, size_t(cap_ - off));
    while (n > 0 && n < len && Continuation(text[n])) --n;  // cut at the line's end
    std::memcpy(buf_ + off, text, n);
    // Remains of a character that was partly overwritten become blanks.
    for (size_t i = size_t(off) + n; i < size_t(cap_) && Continuation(buf_[i]); ++i) buf_[i] = ' ';
    return n;
  }
  // Texts cut by bytes after the character check.
  size_t PutCheckedBytes(int off, const char* text, int limit) {
    uint16_t bytes = 0;
    strPrm_UTF8(text, &bytes, nullptr, limit);
    return PutBytes(off, text, bytes);
  }
  char* data() { return buf_; }

 private:
  char* buf_;
  int cap_;
  AlmMsgPieces* pieces_;
  int count_ = 0;
};

struct Column {
  int pos;
  int bit;
};
Column g_columns[9];
int g_columnCount = 0;

int WidthOf(const AlEvFormat& f, int bit) {
  switch (bit) {
    case AlEvColumn::Marker: return f.markerWidth;
    case AlEvColumn::Server: return f.serverWidth;
    case AlEvColumn::Group: return f.groupWidth;
    case AlEvColumn::Record: return f.recordWidth;
    case AlEvColumn::Description: return f.descriptionWidth;
    case AlEvColumn::Value: return f.valueWidth;
    case AlEvColumn::Units: return f.unitsWidth;
    case AlEvColumn::Comment: return f.commentWidth;
    case AlEvColumn::Millis: return f.millisWidth;
  }
  return 0;
}

int PosOf(const AlEvFormat& f, int bit) {
  switch (bit) {
    case AlEvColumn::Marker: return f.markerPos;
    case AlEvColumn::Server: return f.serverPos;
    case AlEvColumn::Group: return f.groupPos;
    case AlEvColumn::Record: return f.recordPos;
    case AlEvColumn::Description: return f.descriptionPos;
    case AlEvColumn::Value: return f.valuePos;
    case AlEvColumn::Units: return f.unitsPos;
    case AlEvColumn::Comment: return f.commentPos;
    case AlEvColumn::Millis: return f.millisPos;
  }
  return 0;
}

std::string SystemFile(const char* file) {
  return std::string(SystemDataPath()) + "/" + (file && *file ? file : kAlmMsgCfgFile);
}

// Replaces a file whole: a temporary file beside it, then a rename. False on failure, the old
// file then untouched.
bool WriteWhole(const std::string& path, const AlEvFormat& format) {
  return WriteFileAtomic(path.c_str(), &format, sizeof format, 0644) == 0;
}

// "%.*f" of a value; "%.3e" when the fixed form would be longer than limit (limit < 0: never).
std::string Number(double v, int precision, int width, bool left, int limit) {
  char b[400];
  std::snprintf(b, sizeof b, left ? "%-*.*f" : "%*.*f", width, precision, v);
  if (limit >= 0 && int(std::strlen(b)) > limit)
    std::snprintf(b, sizeof b, left ? "%-*.*e" : "%*.*e", 1, 3, v);
  return b;
}

std::string Cut(const std::string& s, int chars) {
  return s.substr(0, CutChars(s.c_str(), std::max(chars, 0)));
}

// Replaces the first "%s" of a message text: message texts are never used as formats.
std::string WithDate(const char* text, const std::string& date) {
  std::string s = text;
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, date);
  return s;
}

// Builds the line of one event into a Line; mp selects the printing variant.
class Builder {
 public:
  Builder(Line& line, AlarmEventRecord* e, const char* server, bool mp)
      : line_(line), e_(e), server_(server ? server : ""), mp_(mp), f_(GstAlEvFormat) {}

  void Run() {
    line_.Clear();
    int n = sort();
    for (int i = 0; i < n; ++i) cols_[i] = g_columns[i];
    n_ = n;
    if (e_->kind == AlarmKind::RecordAlarm && e_->recordType == 2 && f_.valueWidth != 0)
      ShiftAfter(f_.valuePos, 24 - f_.valueWidth);
    char codes[sizeof f_.dateFormat + 1] = {};
    std::memcpy(codes, f_.dateFormat, sizeof f_.dateFormat);
    char date[96];
    fmt_date(date, 80, codes, TimeStamp2Sec(e_->timeStamp));
    date_ = date;
    line_.Put(0, date, 80);
    p_ = int(date_.size()) + 1;
    if (f_.millisWidth != 0) {
      char ms[16];
      std::snprintf(ms, sizeof ms, ".%03d", TimeStamp2MSec(e_->timeStamp));
      line_.Put(int(date_.size()), ms, 4);
      p_ += 5;
    }
    switch (e_->kind) {
      case AlarmKind::RecordAlarm: RecordAlarm(); break;
      case AlarmKind::IoServerEvent: mp_ ? IoServerColumns() : IoServerBytes(); break;
      case AlarmKind::LoginEvent: Login(); break;
      case AlarmKind::SystemEvent: System(); break;
      case AlarmKind::OperatorEvent: Operator(); break;
      default: Other(); break;
    }
  }

 private:
  void ShiftAfter(int pos, int by) {
    for (int i = 0; i < n_; ++i)
      if (cols_[i].pos > pos) cols_[i].pos += by;
  }
  int Width(int bit) const { return WidthOf(f_, bit); }

  // Marker of kinds 1-3: P moves behind it when it is written.
  void FixedMarker(bool bytes) {
    if (f_.markerWidth == 0) return;
    Msg m(kMarkerBase + e_->level);
    if (m.missing()) return;
    if (bytes) {
      line_.PutCheckedBytes(f_.markerPos, m.text, 6);
      p_ = f_.markerPos + 7;
    } else {
      line_.Put(f_.markerPos, m.text, f_.markerWidth);
      p_ = f_.markerPos + 4;
    }
  }

  void IoServerBytes() {
    FixedMarker(true);
    const auto& io = e_->body.ioServer;
    line_.PutCheckedBytes(p_, server_.c_str(), 12);
    char id[16];
    std::snprintf(id, sizeof id, "%-2d", io.ioServerId);
    line_.PutBytes(p_ + 13, id, std::strlen(id));
    std::string program = Field(io.program), bus = Field(io.fieldBus), text = Field(io.text);
    line_.PutCheckedBytes(p_ + 16, program.c_str(), 12);
    uint16_t n = 0;
    strPrm_UTF8(bus.c_str(), &n, nullptr, 80);
    line_.PutBytes(p_ + 30, bus.c_str(), n);
    int g = std::max(1, int((81 - int(n)) * 0.527));
    line_.PutCheckedBytes(p_ + 30 + n + g, text.c_str(), 121);
  }

  void IoServerColumns() {
    FixedMarker(false);
    const auto& io = e_->body.ioServer;
    line_.Put(p_, server_.c_str(), 12);
    char idProgram[64];
    std::snprintf(idProgram, sizeof idProgram, "%-2d %-12s", io.ioServerId, Field(io.program).c_str());
    line_.Put(p_ + 13, idProgram, 64);
    std::string bus = Field(io.fieldBus);
    if (!bus.empty()) line_.Put(p_ + 26, bus.c_str(), 30);
    line_.Put(p_ + 52, Field(io.text).c_str(), f_.commentWidth);
  }

  void Login() {
    FixedMarker(false);
    const auto& l = e_->body.login;
    line_.Put(p_, server_.c_str(), 12);
    line_.Put(p_ + 13, Field(l.title).c_str(), 24);
    line_.Put(p_ + 26, Field(l.user).c_str(), 24);
    line_.Put(p_ + 39, Field(l.node).c_str(), 12);
    line_.Put(p_ + 52, Field(l.action).c_str(), 44);
  }

  void System() {
    FixedMarker(false);
    auto& s = e_->body.system;
    // The description message: at byte 40 when given there, else the record's message number.
    int number = s.zero != 0 ? int(s.zero) : e_->alarmCode;
    if (!s.description[0] && number != 0) {
      // Kept as the record keeps its texts, in CP866: in UTF-8 a long Russian text would not
      // fit the field and would be cut in the middle of a letter.
      const char* text = GetMsg(number, nullptr);
      SetAlarmText(s.description, text ? text : "");
    }
    line_.Put(p_, server_.c_str(), 12);
    std::string source = Field(s.source), description = Field(s.description);
    if (!source.empty()) {
      line_.Put(p_ + 13, source.c_str(), 24);
      line_.Put(p_ + 38, description.c_str(), 159);
    } else {
      line_.Put(p_ + 13, description.c_str(), 159);
    }
  }

  void Operator() {
    const auto& o = e_->body.op;
    for (int i = 0; i < n_; ++i) {
      int w = Width(cols_[i].bit), at = cols_[i].pos;
      switch (cols_[i].bit) {
        case AlEvColumn::Marker: line_.Put(at, Msg(kMarkerBase + e_->level).text, w); break;
        case AlEvColumn::Server: line_.Put(at, server_.c_str(), w); break;
        case AlEvColumn::Group: line_.Put(at, Field(o.group).c_str(), w); break;
        case AlEvColumn::Record: line_.Put(at, Field(o.record).c_str(), w); break;
        case AlEvColumn::Value: {
          // Never cut: a text record's value read "Прогрев котл" for "Прогрев котла: ..."; a
          // longer text moves the later columns right by its excess, as a long number does.
          const std::string value = Field(o.value);
          const int chars = CharsOf(value.c_str(), value.size());
          if (chars > w) ShiftAfter(at, chars - w);
          line_.Put(at, value.c_str(), std::max(chars, w));
          break;
        }
        case AlEvColumn::Comment: {
          std::string text = Field(o.action) + " " + Field(o.user) + ", " + Msg(kNodeWord).text +
                             " " + Field(o.node);
          line_.Put(at, text.c_str(), w);
          break;
        }
        default: break;
      }
    }
  }

  void Other() {
    Msg m(kOtherEvent);
    if (mp_) {
      // The date is a piece of its own already.
      std::string text = WithDate(m.text, "");
      size_t lead = text.find_first_not_of(' ');
      text = lead == std::string::npos ? "" : text.substr(lead);
      line_.Put(p_, text.c_str(), f_.commentWidth);
      return;
    }
    std::string text = WithDate(m.text, date_);
    size_t n = line_.PutBytes(0, text.c_str(), text.size());
    line_.data()[n] = 0;  // the whole line is this text
  }

  // ---- Record alarms ----

  void RecordAlarm() {
    if (e_->index == 0) return;
    int type = e_->recordType;
    const auto& a = e_->body.alarm;
    int precision = std::clamp(int(a.detail.numeric.precision), 0, 30);
    bool colour = false, user = false;
    int m = type == 1 ? NumericMessage(colour, user) : type == 2 ? LogicalMessage(colour, user) : 0;
    // The value shown is the operator's, not the field's: no alarm text may stand beside it as
    // if the field had brought it. A failed control still says so.
    if ((type == 1 || type == 2) && (e_->flags & kOverwritten) &&
        !(e_->flags & kControlFailed)) {
      m = kOperatorValueSet;
      colour = false;
      user = !mp_ && e_->userNode != 0;
    }
    for (int i = 0; i < n_; ++i) {
      int w = Width(cols_[i].bit), at = cols_[i].pos;
      switch (cols_[i].bit) {
        case AlEvColumn::Marker:
          if (type == 1 || type == 2) line_.Put(at, Msg(MarkerMessage()).text, w);
          break;
        case AlEvColumn::Server: line_.Put(at, server_.c_str(), w); break;
        case AlEvColumn::Group: line_.Put(at, Field(a.group).c_str(), w); break;
        case AlEvColumn::Record: line_.Put(at, Field(a.record).c_str(), w); break;
        case AlEvColumn::Description: line_.Put(at, Field(a.description).c_str(), w); break;
        case AlEvColumn::Units:
          if (type == 1) line_.Put(at, Field(a.units).c_str(), w);
          break;
        case AlEvColumn::Value:
          if (type == 1) NumericValue(at, w, precision);
          if (type == 2) {
            line_.Put(at, Field(a.units).c_str(), 10);
            std::string previous = Field(a.detail.previousState);
            if (!previous.empty()) line_.Put(at + 10, (" <- " + Cut(previous, 10)).c_str(), 14);
          }
          break;
        case AlEvColumn::Comment:
          if (m != 0) Comment(at, w, m, colour, user, precision);
          break;
        default: break;
      }
    }
  }

  // The value in fixed form when it fits its column, else in exponent form. It is never cut: a
  // cut number reads as another one (1234567 as 123456, 1.235e+06 as 1.235); a longer text
  // moves the later columns right by its excess, as the out-of-range text does.
  void NumericValue(int at, int w, int precision) {
    const auto& a = e_->body.alarm;
    bool oor = e_->flags & kOutOfRange;
    std::string value = Number(e_->value, precision, oor ? 1 : w, true, w);
    int valueChars = CharsOf(value.c_str(), value.size());
    if (!oor) {
      if (valueChars > w) ShiftAfter(at, valueChars - w);
      line_.Put(at, value.c_str(), std::max(valueChars, w));
      return;
    }
    if (mp_) {
      std::string second = Number(a.detail.numeric.second, precision, 1, false, -1);
      std::string text = "f(" + second + ") = " + value;
      ShiftAfter(at, int(second.size()) + 6 + std::max(0, valueChars - w));
      line_.Put(at, text.c_str(), int(text.size()));
      return;
    }
    std::string text = value + " (" + Number(a.detail.numeric.second, precision, 1, false, w) + ")";
    int chars = CharsOf(text.c_str(), text.size());
    if (chars > w) ShiftAfter(at, chars - w);
    line_.Put(at, text.c_str(), chars);
  }

  void Comment(int at, int w, int m, bool colour, bool user, int precision) {
    const auto& a = e_->body.alarm;
    Msg text(m);
    if (text.missing() && e_->alarmCode != 0) {
      m = m - e_->alarmCode + kAlarmBase;
      text = Msg(m);
    }
    if (text.missing()) {
      line_.Put(at, "** Invalid **", std::min(w, 13));
      return;
    }
    std::string prefix;
    bool excepted = m == kAlarmBase || m == e_->alarmCode || (!mp_ && m == kAcknowledged) ||
                    m == kOperatorValueSet;
    if (e_->recordType == 1 && !excepted && !(e_->flags & kControlFailed))
      prefix = Number(a.detail.numeric.limit, precision, 1, false, -1) + (mp_ ? "    " : " ");
    std::string body = prefix.empty() ? std::string(text.text)
                                      : Cut(text.text, w - CharsOf(prefix.c_str(), prefix.size()) - 1);
    if (colour) e_->colour = uint32_t(text.attribute);
    int written = line_.Put(at, (prefix + body).c_str(), w);
    std::string name = Field(a.user);
    if (!mp_ && user && !name.empty()) {
      std::string suffix = " (" + name + "," + std::to_string(e_->userNode) + ")";
      line_.Put(at + written, suffix.c_str(), int(suffix.size()));
    }
  }

  int NumericMessage(bool& colour, bool& user) {
    uint32_t f = e_->flags;
    int b = e_->alarmCode != 0 ? e_->alarmCode : kAlarmBase;
    int m = b;
    double second = e_->body.alarm.detail.numeric.second;
    // Failed controls carry their failure flags as a number in the second value.
    int64_t secondBits = std::isfinite(second) && std::fabs(second) < 9e18 ? int64_t(second) : 0;
    auto limits = [&](int base) {
      if (f & kHH) return base + 1;
      if (f & kH) return base + 2;
      if (f & kLL) return base + 3;
      if (f & kL) return base + 4;
      return 0;
    };
    if (f & kUnacked) {
      if (f & kOutOfRange) {
        m = b + 5;
        colour = true;
      } else if (!mp_ && (secondBits & 0x200)) {
        m = (secondBits & kTimedOut) ? b + 9 : (secondBits & kReportedFailed) ? b + 16 : b + 6;
        colour = true;
      } else if (mp_ && second == 512) {
        m = b + 6;
        colour = true;
      } else if (int l = limits(b)) {
        m = l;
      } else if (f & kRising) {
        m = b + 7;
      } else if (f & kFalling) {
        m = b + 8;
      }
    } else {
      bool any = true;
      if (f & kOutOfRange) {
        m = b + 15;
        colour = true;
      } else if (int l = limits(b + 10)) {
        m = l;
      } else if (f & kRising) {
        m = b + 17;
      } else if (f & kFalling) {
        m = b + 18;
      } else if (!mp_ && e_->userNode != 0) {
        m = b + 10;
      } else {
        any = false;
      }
      user = any && !mp_;
    }
    if (m == kAlarmBase || m == e_->alarmCode) {
      if (second == 268435456.0) m += 19;
      else if (second == 536870912.0) m += 20;
    }
    return m;
  }

  int LogicalMessage(bool& colour, bool& user) {
    uint32_t f = e_->flags;
    int m = 0;
    int base = e_->alarmCode != 0 ? e_->alarmCode + 1 : kLogicalBase;
    if (mp_) {
      if (e_->level >= 2 && (f & kActive)) m = base + ((f & kUnacked) ? 0 : 1);
      if (f & kControlFailed) {
        m = 28705;
        colour = true;
      }
      return m;
    }
    if (e_->level < 2) {
      m = 0;
    } else if (!(f & kActive)) {
      m = e_->userNode != 0 ? 28702 : 0;
      user = e_->userNode != 0;
    } else {
      m = base;
      if (!(f & kUnacked)) {
        m += 1;
        user = true;
      }
    }
    if (f & kControlFailed) {
      uint16_t quality;
      std::memcpy(&quality, e_->head32 + 2, sizeof quality);  // record bytes 38-39
      if ((quality & 0x2C) != 0x2C && (f & kTimedOut)) m = 28706;
      else if ((quality & 0x2C) != 0x2C && (f & kReportedFailed)) m = 28707;
      else m = 28705;
      colour = true;
    }
    return m;
  }

  int MarkerMessage() const {
    uint32_t f = e_->flags;
    if (e_->recordType == 1) {
      int r = kMarkerBase;
      if (f & (kRising | kFalling)) r += 2;
      if (f & (kH | kL)) r += 3;
      if (f & (kHH | kLL)) r += 4;
      if (f & kControlFailed) r += 2;
      if (f & kOutOfRange) r += 2;
      if (r != kMarkerBase && !(f & kUnacked)) r = 28505;
      return r;
    }
    int l = e_->level;
    int r = kMarkerBase;
    if (l == 1) {
      r = 28501;
    } else if (f & kActive) {
      if (l == 2 || l == 12) r = 28502;
      else if (l == 3 || l == 13) r = 28503;
      else if (l == 4 || l == 14) r = 28504;
      if (!(f & kUnacked)) r = 28505;
    }
    if (f & kControlFailed) r = 28502;
    return r;
  }

  Line& line_;
  AlarmEventRecord* e_;
  std::string server_;
  bool mp_;
  const AlEvFormat& f_;
  Column cols_[9] = {};
  int n_ = 0;
  int p_ = 0;
  std::string date_;
};

char* g_line = nullptr;
AlmMsgPieces* g_pieces = nullptr;

}  // namespace

AlEvFormat* DefaultAlmEvCfg(AlEvFormat* f) {
  if (!f) return f;
  std::memcpy(f->dateFormat, kDefaultDateFormat, std::strlen(kDefaultDateFormat) + 1);
  f->defaultsMark28 = 2;
  f->defaultsMark32 = 0;
  f->commentWidth = 60, f->commentPos = 98;
  f->serverWidth = 0, f->serverPos = 0;
  f->groupWidth = 18, f->groupPos = 22;
  f->recordWidth = 36, f->recordPos = 41;
  f->valueWidth = 12, f->valuePos = 78;
  f->unitsWidth = 6, f->unitsPos = 91;
  f->descriptionWidth = 0, f->descriptionPos = 0;
  f->markerWidth = 3, f->markerPos = 18;
  f->millisWidth = 0, f->millisPos = 0;
  f->alarmLines = 4;
  f->unused116 = 0;
  f->displayFlags = uint8_t((f->displayFlags & ~0x1) | 0x6);
  f->displayFlags2 = uint8_t(f->displayFlags2 | 0x50);
  return f;
}

namespace {

// What a damaged file may not bring into the line functions: a field whose columns are not on
// the line is not shown, the date codes end inside their field, the window numbers stay in
// reach of the display's arithmetic.
void CheckLayout(AlEvFormat* f) {
  int32_t* fields[][2] = {
      {&f->serverWidth, &f->serverPos},       {&f->groupWidth, &f->groupPos},
      {&f->recordWidth, &f->recordPos},       {&f->valueWidth, &f->valuePos},
      {&f->unitsWidth, &f->unitsPos},         {&f->descriptionWidth, &f->descriptionPos},
      {&f->commentWidth, &f->commentPos},     {&f->markerWidth, &f->markerPos},
      {&f->millisWidth, &f->millisPos}};
  for (auto& field : fields) {
    int32_t width = *field[0], pos = *field[1];
    if (width < 0 || width > kAlEvColumns || pos < 0 || pos >= kAlEvColumns)
      *field[0] = *field[1] = 0;
  }
  f->dateFormat[sizeof f->dateFormat - 1] = '\0';
  f->alarmLines = std::clamp<int32_t>(f->alarmLines, 0, 1000);
  f->verticalOffset = std::clamp<int32_t>(f->verticalOffset, -32768, 32767);
}

}  // namespace

void LoadAlmEvCfg(int, void* buffer, const char* file) {
  if (!buffer) return;
  std::string path = SystemFile(file);
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    // Read aside first: a short file changes neither copy.
    AlEvFormat read{};
    size_t got = std::fread(&read, 1, sizeof read, in);
    std::fclose(in);
    if (got == sizeof read) {
      CheckLayout(&read);
      GstAlEvFormat = read;
      std::memcpy(buffer, &GstAlEvFormat, sizeof GstAlEvFormat);
    }
    return;
  }
  DefaultAlmEvCfg(&GstAlEvFormat);
  std::memcpy(buffer, &GstAlEvFormat, sizeof GstAlEvFormat);
}

int SaveAlmEvCfg(int, const AlEvFormat* format, const char* file) {
  if (!format) return 0;
  AlEvFormat copy;
  std::memcpy(&copy, format, sizeof copy);
  std::string path = SystemFile(file);
  if (!WriteWhole(path, copy)) return 0;
  // The partner node of a server pair keeps the same layout.
  const char* list = std::getenv("SRVRLIST");
  const char* server = _GszDefServer[0] ? _GszDefServer : std::getenv("SRVRNAME");
  if (!list || !*list || !server || !*server || !ServerNodesPlease(server)) return 1;
  int me = getnid(), partner = -1;
  if (me == GnPrime && GnPrime > 0) partner = GnBackup;
  else if (me == GnBackup && GnBackup > 0) partner = GnPrime;
  else return 1;
  if (partner <= 0 || partner == me) return 1;  // no partner known: the local file is written
  char node[256];
  if (netmgr_ndtostr(0, partner, node, sizeof node) < 0) return 1;
  char real[4096];
  if (ipc_real_path((std::string(node) + path).c_str(), real, sizeof real) < 0) return 1;
  WriteWhole(real, copy);
  return 1;
}

char* fmt_date(char* output, int limit, const char* codes, time_t time) {
  if (!output) return output;
  if (!codes || !std::strchr("0123458", codes[0]) || !codes[0]) codes = kDefaultDateFormat;
  output[0] = 0;
  struct tm lt{};
  localtime_r(&time, &lt);
  size_t len = 0;
  for (const char* c = codes; *c; ++c) {
    char piece[16];
    switch (*c) {
      case '0': std::snprintf(piece, sizeof piece, "%02d", lt.tm_mday); break;
      case '1': std::snprintf(piece, sizeof piece, "%02d", lt.tm_mon + 1); break;
      case '2': std::snprintf(piece, sizeof piece, "%02d", (lt.tm_year + 1900) % 100); break;
      case '3': std::snprintf(piece, sizeof piece, "%02d", lt.tm_hour); break;
      case '4': std::snprintf(piece, sizeof piece, "%02d", lt.tm_min); break;
      case '5': std::snprintf(piece, sizeof piece, "%02d", lt.tm_sec); break;
      case '8': std::snprintf(piece, sizeof piece, "%04d", lt.tm_year + 1900); break;
      default:
        piece[0] = (*c == ' ' || std::ispunct(uint8_t(*c))) ? *c : '.';
        piece[1] = 0;
    }
    size_t n = std::strlen(piece);
    if (int(len + n) >= limit) break;
    std::memcpy(output + len, piece, n + 1);
    len += n;
  }
  return output;
}

int sort() {
  static const int kOrder[] = {AlEvColumn::Millis, AlEvColumn::Marker, AlEvColumn::Server,
                               AlEvColumn::Group,  AlEvColumn::Record, AlEvColumn::Description,
                               AlEvColumn::Value,  AlEvColumn::Units,  AlEvColumn::Comment};
  g_columnCount = 0;
  for (int bit : kOrder)
    if (WidthOf(GstAlEvFormat, bit) != 0) g_columns[g_columnCount++] = {PosOf(GstAlEvFormat, bit), bit};
  for (int i = 1; i < g_columnCount; ++i)  // nine at most: insertion by start column
    for (int j = i; j > 0 && g_columns[j].pos < g_columns[j - 1].pos; --j)
      std::swap(g_columns[j], g_columns[j - 1]);
  return g_columnCount;
}

char* ConstructAlmMsg(AlarmEventRecord* event, const char* server) {
  if (!g_line && !(g_line = static_cast<char*>(std::calloc(kLineBytes + 1, 1)))) std::exit(-1);
  if (!event) {
    std::memset(g_line, ' ', kLineBytes);
    g_line[kLineBytes] = 0;
    return g_line;
  }
  Line line(g_line, kLineBytes, nullptr);
  Builder(line, event, server, false).Run();
  return g_line;
}

AlmMsgPieces* ConstructMP(AlarmEventRecord* event, const char* server) {
  if (!g_pieces && !(g_pieces = static_cast<AlmMsgPieces*>(std::calloc(1, sizeof(AlmMsgPieces)))))
    std::exit(-1);
  std::memset(g_pieces, 0, sizeof *g_pieces);
  Line line(g_pieces->text, kPiecesBytes, g_pieces);
  line.Clear();
  if (event) Builder(line, event, server, true).Run();
  return g_pieces;
}
