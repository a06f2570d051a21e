/*
 * Resolves the wanted text to an index in the caller's list by trying its readings in a fixed
 * order. One to five digits are read as a device number and nothing else, so a device whose name
 * is such digits can't be picked by that name. Other text is compared with the names,
 * case-sensitively, and a failure of either kind leaves as BadInput.
 */
#include "capture/DeviceChoice.h"

#include <cctype>

#include "BadInput.h"

namespace Tavstream {

namespace {

// Short enough for std::stoi: a longer run of digits is no device's number.
bool AllDigits(const std::string& text) {
    for (unsigned char c : text) {
        if (!std::isdigit(c)) {
            return false;
        }
    }
    return !text.empty() && text.size() < 6;
}

}  // namespace

std::size_t ChooseDevice(const std::string& wanted, const std::vector<DeviceEntry>& inputs) {
    if (AllDigits(wanted)) {
        const int number = std::stoi(wanted);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].number == number) {
                return i;
            }
        }
        throw BadInput("bad value for --capture: there is no input device " + wanted +
                       " (--list-devices lists them)");
    }
    std::vector<std::size_t> partial;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].name == wanted) {
            // A whole name wins at once, even over partial matches already collected: with "Mic 2"
            // and "Mic" listed, "Mic" gives index 1.
            return i;
        }
        if (inputs[i].name.find(wanted) != std::string::npos) {
            partial.push_back(i);
        }
    }
    if (partial.size() == 1) {
        return partial.front();
    }
    if (partial.empty()) {
        throw BadInput("bad value for --capture: no input device is named '" + wanted +
                       "' (--list-devices lists them)");
    }
    std::string names;
    for (std::size_t i : partial) {
        names += (names.empty() ? "" : ", ") + inputs[i].shown;
    }
    throw BadInput("bad value for --capture: '" + wanted +
                   "' names several input devices: " + names);
}

}  // namespace Tavstream
