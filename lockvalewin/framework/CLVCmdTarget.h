#pragma once
// Command routing by number. A command target keeps handlers for command ids (or id ranges) and
// update handlers that enable, check or rename the command's menu item or button. A frame asks
// its active view, the view's document, itself and the application in turn; the first target
// with a handler runs it. A command that nobody handles is disabled.

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// What an update handler may change about a command's user-interface element.
struct CLVCmdUI {
  uint32_t id = 0;
  bool enabled = true;
  std::optional<bool> checked;
  std::optional<QString> text;

  void Enable(bool on = true) { enabled = on; }
  void SetCheck(bool on = true) { checked = on; }
  void SetText(const QString& value) { text = value; }
};

class CLVCmdTarget {
 public:
  using Handler = std::function<void()>;
  using RangeHandler = std::function<void(uint32_t id)>;
  using UpdateHandler = std::function<void(CLVCmdUI& ui)>;

  virtual ~CLVCmdTarget() = default;

  // Runs this target's handler for the command; false when it has none.
  virtual bool OnCmdMsg(uint32_t id);
  // Lets this target's update handler decide. True when this target handles the command (with or
  // without an update handler); an update handler without a command handler also counts.
  virtual bool OnUpdateCmdUI(CLVCmdUI& ui);
  bool HandlesCommand(uint32_t id) const;

 protected:
  void OnCommand(uint32_t id, Handler handler);
  void OnCommandRange(uint32_t first, uint32_t last, RangeHandler handler);
  void OnUpdateCommand(uint32_t id, UpdateHandler handler);
  void OnUpdateCommandRange(uint32_t first, uint32_t last, UpdateHandler handler);

 private:
  struct Range {
    uint32_t first;
    uint32_t last;
    RangeHandler handler;
  };
  struct UpdateRange {
    uint32_t first;
    uint32_t last;
    UpdateHandler handler;
  };
  const Range* FindRange(uint32_t id) const;
  const UpdateHandler* FindUpdate(uint32_t id) const;

  std::map<uint32_t, Handler> handlers_;
  std::vector<Range> ranges_;
  std::map<uint32_t, UpdateHandler> updates_;
  std::vector<UpdateRange> updateRanges_;
};

// Asks the targets in order; the first that handles the command runs it. Null targets are skipped.
bool LVRouteCommand(const std::vector<CLVCmdTarget*>& chain, uint32_t id);
// Fills the element state from the first target that handles the command; disabled when none does.
CLVCmdUI LVRouteUpdate(const std::vector<CLVCmdTarget*>& chain, uint32_t id);
