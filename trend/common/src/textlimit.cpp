/*
 * Limits a text widget to size - 1 bytes, 31 for a size of 32, by a resource and by a callback
 * that refuses longer text.
 */
#include "trend/common/textlimit.h"

#include <cstring>

#include "platform/gui/widgets.h"

namespace {
int text_bytes_verify_cb(PtWidget*, void* data, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  const size_t keeps = reinterpret_cast<size_t>(data);
  if (cb && cb->text && strlen(cb->text) > keeps) cb->doit = 0;
  return Pt_CONTINUE;
}
}  // namespace

void limit_text_bytes(PtWidget* text, size_t size) {
  // With size 0, size - 1 would wrap to a huge limit.
  if (!text || size < 1) return;
  PtSetResource(text, Pt_ARG_MAX_LENGTH, static_cast<long>(size - 1), 0);
  PtAddCallback(text, Pt_CB_MODIFY_VERIFY, text_bytes_verify_cb, reinterpret_cast<void*>(size - 1));
}
