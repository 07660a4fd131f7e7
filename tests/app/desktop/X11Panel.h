#pragma once
// A dock window along the bottom edge of the X display that reserves its height, as desktop
// panels do. Kept apart from Qt's headers, whose names X11's macros would break.

class X11Panel {
 public:
  explicit X11Panel(int height);
  ~X11Panel();
  X11Panel(const X11Panel&) = delete;
  X11Panel& operator=(const X11Panel&) = delete;
  bool Shown() const { return display_ != nullptr && window_ != 0; }

 private:
  void* display_;
  unsigned long window_ = 0;
};
