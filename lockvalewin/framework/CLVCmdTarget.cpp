/*
 * Keeps a target's command and update handlers and walks a chain of targets for them. Registration
 * fills two maps for single ids and two vectors for ranges. Lookups try the exact id before any
 * range, and they try ranges in the order they were added. LVRouteCommand and LVRouteUpdate stop
 * at the first target that answers.
 */
#include "framework/CLVCmdTarget.h"

void CLVCmdTarget::OnCommand(uint32_t id, Handler handler) {
  // A second registration for the same id replaces the first.
  handlers_[id] = std::move(handler);
}

void CLVCmdTarget::OnCommandRange(uint32_t first, uint32_t last, RangeHandler handler) {
  ranges_.push_back(Range{first, last, std::move(handler)});
}

void CLVCmdTarget::OnUpdateCommand(uint32_t id, UpdateHandler handler) {
  updates_[id] = std::move(handler);
}

void CLVCmdTarget::OnUpdateCommandRange(uint32_t first, uint32_t last, UpdateHandler handler) {
  updateRanges_.push_back(UpdateRange{first, last, std::move(handler)});
}

const CLVCmdTarget::Range* CLVCmdTarget::FindRange(uint32_t id) const {
  for (const Range& range : ranges_) {
    // Inclusive on both ends; with overlapping ranges, the earliest added wins.
    if (id >= range.first && id <= range.last) return &range;
  }
  return nullptr;
}

const CLVCmdTarget::UpdateHandler* CLVCmdTarget::FindUpdate(uint32_t id) const {
  if (const auto it = updates_.find(id); it != updates_.end()) return &it->second;
  for (const UpdateRange& range : updateRanges_) {
    if (id >= range.first && id <= range.last) return &range.handler;
  }
  return nullptr;
}

bool CLVCmdTarget::HandlesCommand(uint32_t id) const {
  return handlers_.count(id) != 0 || FindRange(id) != nullptr;
}

bool CLVCmdTarget::OnCmdMsg(uint32_t id) {
  if (const auto it = handlers_.find(id); it != handlers_.end()) {
    // A copy: the handler may replace itself or destroy this target's maps.
    const Handler handler = it->second;
    handler();
    return true;
  }
  if (const Range* range = FindRange(id)) {
    const RangeHandler handler = range->handler;
    handler(id);
    return true;
  }
  return false;
}

bool CLVCmdTarget::OnUpdateCmdUI(CLVCmdUI& ui) {
  if (const UpdateHandler* update = FindUpdate(ui.id)) {
    // Enabled before the handler runs, so the handler only needs to disable it.
    ui.enabled = true;
    (*update)(ui);
    return true;
  }
  // A command handler without an update handler leaves the element enabled.
  if (HandlesCommand(ui.id)) {
    ui.enabled = true;
    return true;
  }
  return false;
}

bool LVRouteCommand(const std::vector<CLVCmdTarget*>& chain, uint32_t id) {
  for (CLVCmdTarget* target : chain) {
    if (target != nullptr && target->OnCmdMsg(id)) return true;
  }
  return false;
}

CLVCmdUI LVRouteUpdate(const std::vector<CLVCmdTarget*>& chain, uint32_t id) {
  CLVCmdUI ui;
  ui.id = id;
  for (CLVCmdTarget* target : chain) {
    if (target != nullptr && target->OnUpdateCmdUI(ui)) return ui;
  }
  // Reached only when no target answered, so the element is disabled.
  ui.enabled = false;
  return ui;
}
