// Short builders for the control tables of the dialogs, and the number
// parsing that every dialog shares.
#pragma once

#include <initializer_list>
#include <string>

#include "gui/gui.h"

namespace dlg {

struct Place {
  int parent = 0;
  int rightOf = 0;
  int below = 0;
};

DialogControl Message(int id);
DialogControl Label(int id, const std::string& title, Place at = {});
DialogControl Frame(int id, const std::string& title, Place at = {});
DialogControl Field(int id, const std::string& text, int width, const std::string& tip,
                    Place at = {});
DialogControl ReadOnly(int id, const std::string& text, int width, const std::string& tip,
                       Place at = {});
DialogControl Check(int id, const std::string& title, bool on, const std::string& tip = {},
                    Place at = {});
DialogControl Radio(int id, const std::string& title, bool on, const std::string& tip = {},
                    Place at = {});
DialogControl Combo(int id, const std::string& title, std::vector<std::string> items, int index,
                    Place at = {});
// A combo box whose text may be typed or picked from the items.
DialogControl EditCombo(int id, const std::string& text, std::vector<std::string> items,
                        const std::string& tip, Place at = {});
DialogControl Button(int id, const std::string& title, const std::string& tip = {},
                     Place at = {});
DialogControl Spacer(int id, Place at = {});
DialogControl Cancel();
DialogControl Ok();

// Automatic base: "0x" hexadecimal, leading 0 octal, else decimal; text that
// is no number reads as 0 (conversion stops at the first invalid character).
long ParseAuto(const std::string& text);
// A whole number field: automatic base as above, blanks around it allowed,
// nothing else; false when the text is no number or lies outside min..max.
bool ParseNumber(const std::string& text, long min, long max, long& value);

// The number fields of a dialog with their ranges. Check marks every field
// that does not hold a number in its range (and clears the others); true
// when all are good.
struct NumberField {
  int id;
  long min;
  long max;
};
bool CheckNumberFields(DialogModel& m, std::initializer_list<NumberField> fields);

// printf into a std::string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Turns one radio button of a group on and the others of its parent off.
void SetRadio(DialogModel& m, int id);

}  // namespace dlg
