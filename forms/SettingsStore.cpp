// Reading and writing the settings store, and the text conversions its readers use.
#include "forms/SettingsStore.h"

#include <cctype>
#include <cmath>
#include <optional>

namespace qm {

namespace {

std::string TrimBlanks(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool EqualsNoCase(const std::string& text, const char* word) {
  std::size_t i = 0;
  for (; i < text.size() && word[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return i == text.size() && word[i] == '\0';
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent.
// Parsed by hand so that the result never depends on the C locale.
std::optional<double> ParseDecimal(const std::string& raw) {
  std::string text = TrimBlanks(raw);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i++] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value += (text[i++] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    int exponent = 0;
    bool exponent_digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (exponent < 10000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
      exponent_digits = true;
    }
    if (!exponent_digits) return std::nullopt;
    value *= std::pow(10.0, exponent_negative ? -exponent : exponent);
  }
  if (i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::string GetSetting(Settings& store, const std::string& key, const std::string& default_text) {
  auto value = store.GetSetting(settings::kApplication, settings::kSection, key);
  return value ? *value : default_text;
}

void SaveSetting(Settings& store, const std::string& key, const std::string& value) {
  store.SaveSetting(settings::kApplication, settings::kSection, key, value);
}

bool TextToBoolean(const std::string& text) {
  std::string trimmed = TrimBlanks(text);
  if (EqualsNoCase(trimmed, "true")) return true;
  if (EqualsNoCase(trimmed, "false")) return false;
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
  double rounded = std::nearbyint(*number);  // the default rounding mode: half to even
  if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0) throw OverflowFailure();
  return static_cast<std::int16_t>(rounded);
}

}  // namespace qm
