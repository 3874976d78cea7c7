/*
 * Keeps a windowing toolkit's state in memory: windows, controls, fonts and images are held in
 * maps keyed by their numbers, and inputs scheduled with the *At calls sit in a list sorted by due
 * time. WaitEvent takes those inputs in turn, advances the virtual clock to each, and returns the
 * first one that Deliver still finds applicable as an event code. Controls go into the most
 * recently opened window still open, and closing a window removes its controls. The public vectors
 * (wait_limits, events, status_texts, message_boxes and the like) log what the program did for
 * tests to inspect.
 */
#include "tests/support/memory_toolkit.h"

#include <algorithm>
#include <cstring>

#include "ui/bmp_check.h"

namespace trelvin2 {
namespace {

// The control whose texts SetControlText also appends to status_texts.
constexpr int kStatusLine = 4;

}  // namespace

// upper_bound puts a new input after any already due at the same moment, so inputs queued for one
// time are delivered in queuing order; at_ms is stored in µs (5 ms becomes 5000).
void MemoryToolkit::Queue(std::uint64_t at_ms, InputKind kind, int target, int index) {
  const Input input{at_ms * 1000, kind, target, index};
  const auto pos =
      std::upper_bound(inputs_.begin(), inputs_.end(), input,
                       [](const Input& a, const Input& b) { return a.at_us < b.at_us; });
  inputs_.insert(pos, input);
}

void MemoryToolkit::ClickAt(std::uint64_t at_ms, int control) {
  Queue(at_ms, InputKind::kClick, control);
}
void MemoryToolkit::SelectAt(std::uint64_t at_ms, int control, int index) {
  Queue(at_ms, InputKind::kSelect, control, index);
}
void MemoryToolkit::CloseAt(std::uint64_t at_ms, int window) {
  Queue(at_ms, InputKind::kClose, window);
}
void MemoryToolkit::FocusAt(std::uint64_t at_ms, int window) {
  Queue(at_ms, InputKind::kFocus, window);
}

// The pointer stays valid until that entry is erased, e.g. by CloseWindow or ReleaseAll.
const MemoryToolkit::Control* MemoryToolkit::FindControl(int number) const {
  const auto it = controls_.find(number);
  return it == controls_.end() ? nullptr : &it->second;
}

const MemoryToolkit::Window* MemoryToolkit::FindWindow(int number) const {
  const auto it = windows_.find(number);
  return it == windows_.end() ? nullptr : &it->second;
}

const MemoryToolkit::Font* MemoryToolkit::FindFont(int number) const {
  const auto it = fonts_.find(number);
  return it == fonts_.end() ? nullptr : &it->second;
}

MemoryToolkit::Control* MemoryToolkit::Mutable(int number) {
  const auto it = controls_.find(number);
  return it == controls_.end() ? nullptr : &it->second;
}

// A combo box reads as its selected item, and as empty text when nothing or an out-of-range index
// is selected.
std::string MemoryToolkit::Text(int number) const {
  const Control* c = FindControl(number);
  if (c == nullptr) return {};
  if (c->kind == Kind::kComboBox) {
    if (c->state < 0 || c->state >= static_cast<int>(c->items.size())) return {};
    return c->items[static_cast<std::size_t>(c->state)];
  }
  return c->text;
}

// Centring uses the foreground window: over one at x=100, width 400, a window of width 200 lands
// at x=200. With no foreground window the given position stands.
int MemoryToolkit::OpenWindow(int number, int x, int y, int width, int height,
                              std::string_view title, std::uint32_t flags) {
  Window w{number, x, y, width, height, std::string(title), flags, -1};
  if ((flags & kWindowCentred) != 0) {
    if (const Window* over = FindWindow(foreground_)) {
      w.x = over->x + (over->width - width) / 2;
      w.y = over->y + (over->height - height) / 2;
      w.centred_over = over->number;
    }
  }
  // Closing first drops an earlier window of this number with its controls and moves the number to
  // the end of the opening order.
  CloseWindow(number);
  windows_[number] = w;
  windows_opened.push_back(number);
  opening_order_.push_back(number);
  last_opened_ = number;
  foreground_ = number;
  front_.Want(number, true);
  return 1;
}

void MemoryToolkit::CloseWindow(int number) {
  // An unknown window changes nothing. Otherwise the foreground and last-opened window fall back
  // to the newest remaining one, or -1 when none is left.
  if (windows_.erase(number) == 0) return;
  std::erase_if(controls_, [number](const auto& entry) { return entry.second.window == number; });
  // New controls go into the window opened last that is still there.
  std::erase(opening_order_, number);
  last_opened_ = opening_order_.empty() ? -1 : opening_order_.back();
  if (foreground_ == number) foreground_ = last_opened_;
  if (front_.Wanted() == number) front_.Want(last_opened_, foreground_ == last_opened_);
}

// Unknown windows are ignored, so the foreground never names a closed window through this call.
void MemoryToolkit::ActivateWindow(int number) {
  if (windows_.count(number) == 0) return;
  foreground_ = number;
  front_.Want(number, true);
}

// Gives no event for an input that no longer applies: a missing or disabled control, a click on
// anything but a button, a selection outside the list or on a non-list, or a close or focus on a
// window that is gone.
std::optional<int> MemoryToolkit::Deliver(const Input& input) {
  switch (input.kind) {
    case InputKind::kClick:
    case InputKind::kSelect: {
      Control* c = Mutable(input.target);
      if (c == nullptr || c->disabled) return std::nullopt;
      if (input.kind == InputKind::kSelect) {
        if (c->kind != Kind::kComboBox || input.index < 0 ||
            input.index >= static_cast<int>(c->items.size())) {
          return std::nullopt;
        }
        // The selection is made before the event is reported, so the program reads the new choice
        // when it handles the event.
        c->state = input.index;
      } else if (c->kind != Kind::kButton) {
        return std::nullopt;
      }
      event_window_ = c->window;
      event_control_ = c->number;
      return kControlActivity;
    }
    case InputKind::kClose:
      if (windows_.count(input.target) == 0) return std::nullopt;
      event_window_ = input.target;
      event_control_ = -1;
      return kCloseRequest;
    case InputKind::kFocus:
      if (windows_.count(input.target) == 0) return std::nullopt;
      // The foreground moves even when front_ reports no activation and no event follows.
      foreground_ = input.target;
      if (!front_.Activated(input.target)) return std::nullopt;
      event_window_ = input.target;
      event_control_ = -1;
      return kWindowActivated;
    case InputKind::kPortsChanged:
      event_window_ = -1;
      event_control_ = -1;
      return kPortsChanged;
  }
  return std::nullopt;
}

// A negative limit waits without end. Example: at 10 ms with limit 20, the deadline is 30,000 µs;
// an input due at 25 ms is delivered, one at 35 ms stays queued, and the clock ends at 30 ms.
// Inputs that give no event are still taken off the queue, and the clock still moves to them.
int MemoryToolkit::WaitEvent(int limit_ms) {
  wait_limits.push_back(limit_ms);
  // on_wait runs after the limit is logged and before any input is taken, so it may queue inputs
  // this very wait delivers.
  if (on_wait) on_wait(*this);
  const std::uint64_t start = clock_.NowUs();
  const bool unlimited = limit_ms < 0;
  const std::uint64_t deadline = unlimited ? UINT64_MAX : start + std::uint64_t(limit_ms) * 1000;
  const std::uint64_t signal_at = signal_at_us_.value_or(UINT64_MAX);
  while (!inputs_.empty() && inputs_.front().at_us <= deadline &&
         inputs_.front().at_us < signal_at) {
    const Input input = inputs_.front();
    inputs_.erase(inputs_.begin());
    clock_.AdvanceToUs(input.at_us);
    if (const auto code = Deliver(input)) {
      events.emplace_back(*code, event_control_);
      return *code;
    }
  }
  if (signal_at <= deadline) {
    clock_.AdvanceToUs(signal_at);
    event_window_ = -1;
    event_control_ = -1;
    return kCloseRequest;
  }
  // An endless wait with nothing left to deliver would never return, so it ends as a close request
  // and script_ran_dry records that.
  if (unlimited) {
    script_ran_dry = true;
    event_window_ = -1;
    event_control_ = -1;
    return kCloseRequest;
  }
  // As in the real toolkit, EventWindow and EventControl still name the last event's source.
  clock_.AdvanceToUs(deadline);
  return kNoEvent;
}

int MemoryToolkit::Create(Control control) {
  // Fails with 0 while no window is open; a control whose number exists already is replaced.
  if (windows_.count(last_opened_) == 0) return 0;
  control.window = last_opened_;
  controls_[control.number] = std::move(control);
  controls_created.push_back(control.number);
  return 1;
}

int MemoryToolkit::CreateTextField(int number, int x, int y, int width, int height,
                                   std::string_view text, std::uint32_t flags) {
  Control c;
  c.number = number;
  c.kind = Kind::kText;
  c.x = x, c.y = y, c.width = width, c.height = height;
  c.text = std::string(text);
  c.flags = flags;
  return Create(std::move(c));
}

int MemoryToolkit::CreateButton(int number, int x, int y, int width, int height,
                                std::string_view caption) {
  Control c;
  c.number = number;
  c.kind = Kind::kButton;
  c.x = x, c.y = y, c.width = width, c.height = height;
  c.text = std::string(caption);
  return Create(std::move(c));
}

int MemoryToolkit::CreateComboBox(int number, int x, int y, int width, int height) {
  Control c;
  c.number = number;
  c.kind = Kind::kComboBox;
  c.x = x, c.y = y, c.width = width, c.height = height;
  // A new list has no selection.
  c.state = -1;
  return Create(std::move(c));
}

int MemoryToolkit::CreateProgressBar(int number, int x, int y, int width, int height, int minimum,
                                     int maximum, std::uint32_t flags) {
  Control c;
  c.number = number;
  c.kind = Kind::kProgressBar;
  c.x = x, c.y = y, c.width = width, c.height = height;
  c.minimum = minimum, c.maximum = maximum;
  // A bar starts at its minimum.
  c.state = minimum;
  c.flags = flags;
  return Create(std::move(c));
}

int MemoryToolkit::CreateImageField(int number, int x, int y, int width, int height, int image) {
  Control c;
  c.number = number;
  c.kind = Kind::kImage;
  c.x = x, c.y = y, c.width = width, c.height = height;
  c.image = image;
  return Create(std::move(c));
}

void MemoryToolkit::SetControlText(int number, std::string_view text) {
  Control* c = Mutable(number);
  if (c == nullptr) return;
  if (c->kind == Kind::kComboBox) {
    // A list's text selects the item of that text, or none.
    const auto it = std::find(c->items.begin(), c->items.end(), text);
    // A text with no matching item clears the selection to -1.
    c->state = it == c->items.end() ? -1 : static_cast<int>(it - c->items.begin());
    return;
  }
  c->text = std::string(text);
  if (number == kStatusLine) status_texts.emplace_back(text);
}

void MemoryToolkit::SetControlFont(int number, int font_handle) {
  Control* c = Mutable(number);
  if (c == nullptr) return;
  // An unknown handle changes nothing; 0 is the default font.
  const bool known = font_handle == 0 ||
                     std::any_of(fonts_.begin(), fonts_.end(),
                                 [&](const auto& f) { return f.second.handle == font_handle; });
  // A known handle must come from LoadFont on a font still loaded.
  if (known) c->font = font_handle;
}

void MemoryToolkit::DisableControl(int number, int disabled) {
  if (Control* c = Mutable(number)) c->disabled = disabled != 0;
}

void MemoryToolkit::SetControlState(int number, int value) {
  Control* c = Mutable(number);
  if (c == nullptr) return;
  if (c->kind == Kind::kComboBox) {
    // An index outside the items clears the selection; other controls are clamped into
    // minimum..maximum.
    c->state = (value >= 0 && value < static_cast<int>(c->items.size())) ? value : -1;
  } else {
    c->state = std::clamp(value, c->minimum, c->maximum);
  }
  // The history keeps the value as given, before clamping: 150 on a 0..100 bar leaves state 100
  // but records 150.
  c->state_history.push_back(value);
}

void MemoryToolkit::SetControlColour(int number, int which, std::uint32_t colour) {
  Control* c = Mutable(number);
  if (c == nullptr) return;
  if (which == kColourText) c->text_colour = colour;
  if (which == kColourBackground) c->background_colour = colour;
}

void MemoryToolkit::AddControlItem(int number, int position, std::string_view text) {
  Control* c = Mutable(number);
  if (c == nullptr || c->kind != Kind::kComboBox) return;
  const auto size = static_cast<int>(c->items.size());
  // A position outside 0..size appends.
  const int at = (position < 0 || position > size) ? size : position;
  c->items.insert(c->items.begin() + at, std::string(text));
  // The choice stays on the item it was on.
  if (c->state >= at) ++c->state;
  // hints is kept the same length as items, one entry per item.
  c->hints.insert(c->hints.begin() + at, std::string());
}

void MemoryToolkit::RemoveControlItem(int number, int index) {
  Control* c = Mutable(number);
  if (c == nullptr || c->kind != Kind::kComboBox || index < 0 ||
      index >= static_cast<int>(c->items.size())) {
    return;
  }
  c->items.erase(c->items.begin() + index);
  c->hints.erase(c->hints.begin() + index);
  // Removing the selected item clears the choice; removing one before it shifts the index down.
  if (c->state == index) {
    c->state = -1;
  } else if (c->state > index) {
    --c->state;
  }
}

void MemoryToolkit::SetControlItemHint(int number, int index, std::string_view hint) {
  Control* c = Mutable(number);
  // Range is checked against hints, which AddControlItem and RemoveControlItem keep in step with
  // items.
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->hints.size())) return;
  c->hints[static_cast<std::size_t>(index)] = std::string(hint);
}

// A missing control reads as 0.
int MemoryToolkit::GetControlState(int number) {
  const Control* c = FindControl(number);
  return c == nullptr ? 0 : c->state;
}

void MemoryToolkit::ShowMessageBox(std::string_view title, std::string_view text) {
  message_boxes.emplace_back(std::string(title), std::string(text));
}

int MemoryToolkit::LoadFont(int number, std::string_view face, int points, std::uint32_t flags) {
  const int handle = 1000 + number;  // never 0, which means "the default font"
  fonts_[number] = Font{number, std::string(face), points, (flags & kFontBold) != 0, handle};
  return handle;
}

int MemoryToolkit::FontHandle(int number) {
  const Font* f = FindFont(number);
  return f == nullptr ? 0 : f->handle;
}

int MemoryToolkit::ImageFromMemory(int number, const std::uint8_t* data, std::size_t size) {
  // The same check as the real toolkits': a whole, uncompressed 24-bit BMP.
  if (!IsWholeUncompressedBmp24(data, size)) return 0;
  // On success the handle is 2000 plus the number; 0 reports a failed check.
  images_[number] = 1;
  return 2000 + number;
}

// Queued inputs and the public logs are kept, so tests can read them after the program released
// everything.
void MemoryToolkit::ReleaseAll() {
  windows_.clear();
  controls_.clear();
  fonts_.clear();
  images_.clear();
  opening_order_.clear();
  last_opened_ = -1;
  foreground_ = -1;
  front_.Reset();
  event_window_ = -1;
  event_control_ = -1;
  released = true;
}

}  // namespace trelvin2
