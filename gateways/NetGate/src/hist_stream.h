// Packing of history answer elements into answer packets: an element never straddles two
// packets; a full packet goes out marked 170 and the last one 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "gateways/NetGate/TcpPack.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwlog.h"

class NgwHistStream {
 public:
  NgwHistStream(int sock, int msg_type, int pack_ID, int limit)
      : sock_(sock), type_(msg_type), id_(pack_ID), limit_(limit > 0 ? limit : 0) {}

  // Whether the limit on elements is used up; notes that it stopped the answer. The
  // connection's queue limits an answer as well: the answer is made in one pass, and the queue
  // closes the connection past NGW_QUEUE_CAP packets that the client has not taken. So an
  // answer ends when the queue (its packets, and what the queue held before it) is nearly full,
  // as a read stopped by its limit (any2 1), and the client asks on from the last sample it
  // got. A client that takes the packets as they come gets the whole answer.
  bool LimitReached() {
    if (limit_ > 0 && sent_ >= limit_) limit_hit_ = true;
    if (!limit_hit_ && ngw_queue_nearly_full(sock_)) {
      limit_hit_ = true;
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
               "ЗАПРОС type=%d(log_sock=%d): Очередь ответов полна, ответ закончен на %d записях",
               type_, sock_, sent_);
    }
    return limit_hit_;
  }
  // Appends one element; false when the answer has ended (no packet, connection gone).
  bool Append(const std::uint8_t* elem, int size) {
    if (dead_) return false;
    if (tp_ && used_ + size > TCPPACK_MAX_DATA && !Send(PACK_TYPE_MORE)) return false;
    if (!tp_) {
      tp_ = get_answ_struct(sock_, type_, id_);
      if (!tp_) {
        dead_ = true;
        return false;
      }
      ++packet_no_;
      used_ = 0;
      count_ = 0;
    }
    std::memcpy(AnswData(tp_) + used_, elem, std::size_t(size));
    used_ += size;
    ++count_;
    ++sent_;
    return true;
  }
  // The packet being filled goes out with the type; false when the connection is gone.
  bool Send(int packet_type) {
    if (!tp_) return !dead_;
    int rc = MakeAnswPack(sock_, tp_, type_, id_, packet_no_, packet_type, used_, 0, count_,
                          limit_hit_ ? 1 : 0);
    tp_ = nullptr;
    if (rc < 0) dead_ = true;
    return !dead_;
  }
  // The end of the answer: the last packet, or a header-only answer when nothing was sent.
  void Finish() {
    if (dead_) return;
    if (tp_) {
      Send(PACK_TYPE_LAST);
    } else if (packet_no_ == 0) {
      // Nothing sent: an empty interval, or an answer stopped before its first element (the
      // queue full of the client's earlier answers), which the client must ask for again.
      MakeAnswHdrOnly(sock_, type_, id_, 0, 0, limit_hit_ ? 1 : 0);
    } else {
      // Every packet so far went out marked 170: close the answer with an empty last one.
      if (AnswerPacket* p = get_answ_struct(sock_, type_, id_))
        MakeAnswPack(sock_, p, type_, id_, ++packet_no_, PACK_TYPE_LAST, 0, 0, 0,
                     limit_hit_ ? 1 : 0);
    }
  }
  // A failure after part of the answer: what was collected goes out (170), then a header-only
  // answer with the result code.
  void Fail(int ret_code, int any1) {
    if (dead_) return;
    if (tp_ && !Send(PACK_TYPE_MORE)) return;
    if (packet_no_ == 0) {
      MakeAnswHdrOnly(sock_, type_, id_, ret_code, any1, 0);
    } else if (AnswerPacket* p = get_answ_struct(sock_, type_, id_)) {
      MakeAnswPack(sock_, p, type_, id_, ++packet_no_, PACK_TYPE_LAST, 0, ret_code, any1, 0);
    }
    dead_ = true;
  }

  bool dead() const { return dead_; }
  bool filling() const { return tp_ != nullptr; }
  bool limit_hit() const { return limit_hit_; }
  int sent() const { return sent_; }
  int used() const { return used_; }

 private:
  int sock_, type_, id_, limit_;
  AnswerPacket* tp_ = nullptr;
  int packet_no_ = 0;
  int used_ = 0;
  int count_ = 0;
  int sent_ = 0;
  bool limit_hit_ = false;
  bool dead_ = false;
};
