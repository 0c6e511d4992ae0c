/*
 * Records what the page flow shows so that tests can read it back, and echoes each new progress
 * text and the Finished page title to the optional stream.
 */
#include "app/headless_progress_view.h"

namespace kvr {

void HeadlessProgressView::showProgress(int position, const std::string& text) {
  position_ = position;
  positions_.push_back(position);
  // Positions are kept even when the text repeats; only a changed text is stored and printed.
  if (text == text_) return;
  text_ = text;
  texts_.push_back(text);
  if (out_) *out_ << text << std::endl;
}

void HeadlessProgressView::reportTaskbar(int position, int total) {
  taskbarPosition_ = position;
  taskbarTotal_ = total;
}

void HeadlessProgressView::showFinishedPage(const FinishedPageDecision& decision) {
  finishedPage_ = decision;
  if (out_) *out_ << decision.texts.title << std::endl;
  if (onFinishedPage) onFinishedPage(decision);
}

}  // namespace kvr
