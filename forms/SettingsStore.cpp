// Reading and writing the settings store, and the text conversions its readers use.
#include "forms/SettingsStore.h"
#include "text/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <optional>

namespace qm {

namespace {

// Only spaces and tabs are stripped, at both ends. Empty or all-blank text gives empty text, and "
// \t12 " gives "12".
std::string TrimBlanks(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent.
// Parsed by hand so that the result never depends on the C locale.
std::optional<double> ParseDecimal(const std::string& raw) {
  std::string text = TrimBlanks(raw);
  std::size_t i = 0;
  bool negative = false;
  // A leading "-" sets negative; a "+" is only stepped over.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  bool digits = false;
  // Whole digits build left to right: for "12.5" the value is 12 after this loop.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i++] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Each fraction digit adds at a falling scale, so ".5" adds 0.5 and "12.5" gives 12.5.
    double scale = 0.1;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value += (text[i++] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  // Text with no digit before the exponent fails here: "", "+", "." and "e5" all give no number.
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    int exponent = 0;
    bool exponent_digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Digits stop counting once the exponent reaches 10000, so it stays below 100000 and cannot
      // overflow an int. "1e99999" makes pow give infinity, and a large negative exponent gives 0.
      if (exponent < 10000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
      exponent_digits = true;
    }
    // "1e" and "1e+" fail: an exponent mark needs at least one digit.
    if (!exponent_digits) return std::nullopt;
    value *= std::pow(10.0, exponent_negative ? -exponent : exponent);
  }
  // Anything left over rejects the whole text, such as "12abc" or a blank between digits.
  if (i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

// An absent key gives default_text, but a key stored with empty text gives empty text.
std::string GetSetting(Settings& store, const std::string& key, const std::string& default_text) {
  auto value = store.GetSetting(settings::kApplication, settings::kSection, key);
  return value ? *value : default_text;
}

void SaveSetting(Settings& store, const std::string& key, const std::string& value) {
  store.SaveSetting(settings::kApplication, settings::kSection, key, value);
}

std::string SettingsNotSavedMessage(const std::string& location, const std::string& reason) {
  return "Your settings could not be saved in " + location + ":\r\n" + reason + "\r\n\r\n" +
         "Your choices stay as they are until Quillmere closes; they are saved again with your "
         "next change.";
}

std::string SettingsSetAsideMessage(const SetAsideStore& store) {
  return "The settings file " + store.location +
         " was damaged, so every setting went back to its default.\r\n\r\n" +
         "What it held is kept in " + store.kept_as + ".";
}

ReportingSettings::ReportingSettings(Settings& store, UserInterface& ui, const AppState& state,
                                     std::string caption)
    : store_(store), ui_(ui), state_(state), caption_(std::move(caption)) {}

std::optional<std::string> ReportingSettings::GetSetting(const std::string& app,
                                                         const std::string& section,
                                                         const std::string& key) {
  // What the user chose counts even where the store could not keep it.
  for (const Value& v : unsaved_) {
    // A value the store refused wins over whatever the store still holds for that key.
    if (v.app == app && v.section == section && v.key == key) return v.value;
  }
  return store_.GetSetting(app, section, key);
}

void ReportingSettings::SaveSetting(const std::string& app, const std::string& section,
                                    const std::string& key, const std::string& value) {
  // The backlog is retried only after the new value went in. The new value's own pending entry has
  // already been erased by then.
  if (Store({app, section, key, value})) {
    // The store takes writes again: what it refused before goes in now, oldest first.
    while (!unsaved_.empty()) {
      // A copy, because a successful Store erases this entry from unsaved_. A reference into the
      // vector would dangle.
      const Value next = unsaved_.front();
      // Each success removes the front entry, so the loop moves on. The first refusal stops it and
      // leaves the rest in their order.
      if (!Store(next)) break;
    }
  }
  // This runs after every write, stored or not, so a store set aside during the write is told of
  // at once.
  TellSetAside();
}

bool ReportingSettings::Store(const Value& v) {
  auto same_key = [&](const Value& u) {
    return u.app == v.app && u.section == v.section && u.key == v.key;
  };
  std::string reason;
  try {
    store_.SaveSetting(v.app, v.section, v.key, v.value);
    // The stored value replaces any pending one for the same key; this keeps unsaved_ to one entry
    // per key.
    unsaved_.erase(std::remove_if(unsaved_.begin(), unsaved_.end(), same_key), unsaved_.end());
    // This ends the run of refusals, so the next refusal tells the user again.
    refusing_ = false;
    return true;
  } catch (const std::exception& failure) {
    reason = failure.what();
  }
  // A key already pending keeps its place in the oldest-first order and only takes the newer
  // value.
  auto kept = std::find_if(unsaved_.begin(), unsaved_.end(), same_key);
  if (kept == unsaved_.end()) {
    unsaved_.push_back(v);
  } else {
    kept->value = v.value;
  }
  // Only the first refusal of a run shows a message. Later refusals only queue their values.
  if (!refusing_) {
    refusing_ = true;
    std::string location;
    try {
      // Asking the store for its location may fail too; the message then names "app/section".
      location = store_.Location(v.app, v.section);
    } catch (const std::exception&) {
      location = v.app + "/" + v.section;
    }
    Tell(SettingsNotSavedMessage(location, reason));
  }
  return false;
}

void ReportingSettings::TellSetAside() {
  std::vector<SetAsideStore> set_aside;
  try {
    // If the store cannot hand over its set-aside files, nothing is told.
    set_aside = store_.TakeSetAside();
  } catch (const std::exception&) {
    return;
  }
  for (const SetAsideStore& store : set_aside)
    Tell(SettingsSetAsideMessage(store));
}

void ReportingSettings::Tell(const std::string& text) {
  // The application title captions the messages once it is known. Until then the caption given at
  // construction is used.
  ui_.MessageBox(text, state_.app_title.empty() ? caption_ : state_.app_title, mb::kOkOnly);
}

std::string ReportingSettings::Location(const std::string& app, const std::string& section) {
  return store_.Location(app, section);
}

std::vector<SetAsideStore> ReportingSettings::TakeSetAside() {
  return store_.TakeSetAside();
}

// "  TRUE " gives true, "0.0" gives false, "-2" gives true, and "yes" raises a type mismatch.
bool TextToBoolean(const std::string& text) {
  std::string trimmed = TrimBlanks(text);
  if (EqualsIgnoreCase(trimmed, "true")) return true;
  if (EqualsIgnoreCase(trimmed, "false")) return false;
  auto number = ParseDecimal(trimmed);
  if (!number) throw TypeMismatchFailure();
  return *number != 0;
}

std::string BooleanText(bool value) {
  return value ? "True" : "False";
}

std::int16_t TextToInteger16(const std::string& text) {
  auto number = ParseDecimal(text);
  if (!number) throw TypeMismatchFailure();
  // "2.5" rounds to 2, "3.5" to 4 and "-0.4" to 0.
  double rounded = std::nearbyint(*number);  // the default rounding mode: half to even
  // "32767.4" gives 32767, but "32767.5" rounds to 32768 and overflows. "1e400" parses to infinity
  // and overflows as well.
  if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0) throw OverflowFailure();
  return static_cast<std::int16_t>(rounded);
}

}  // namespace qm
