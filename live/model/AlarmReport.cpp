/*
 * Turns one alarm poll's per-module input masks into report texts. raisedInputs walks the eight
 * masks bit by bit, lowest first, naming each set bit from the optional name table.
 * buildAlarmReport formats the date and time once and prefixes each raised input's name with its
 * module.
 */
#include "live/model/AlarmReport.h"

#include <cstdio>

namespace ambro::live {

namespace {

std::string inputName(const std::vector<std::vector<std::string>>& names, int module, int input) {
    // A module or input beyond the name table gets an empty name instead of an out-of-range read;
    // a table of two modules leaves the inputs of modules 3 to 8 unnamed.
    if (module >= static_cast<int>(names.size())) return {};
    const auto& inputs = names[module];
    return input < static_cast<int>(inputs.size()) ? inputs[input] : std::string();
}

}  // namespace

std::vector<RaisedInput> raisedInputs(
    const std::array<std::uint16_t, kAlarmModules>& inputMasks,
    const std::vector<std::vector<std::string>>& inputNames) {
    std::vector<RaisedInput> raised;
    for (int module = 0; module < kAlarmModules; ++module) {
        for (int input = 0; input < kInputsPerModule; ++input) {
            if (!((inputMasks[module] >> input) & 1u)) continue;
            // Module and input are reported 1-based: bit 3 set in mask index 1 gives module 2,
            // input 4.
            raised.push_back({module + 1, input + 1, inputName(inputNames, module, input)});
        }
    }
    return raised;
}

std::optional<AlarmReport> buildAlarmReport(
    const std::array<std::uint16_t, kAlarmModules>& inputMasks, const platform::DateTime& time,
    const std::vector<std::vector<std::string>>& inputNames) {
    // No date or time strings are built when the year is 0.
    if (time.year == 0) return std::nullopt;
    AlarmReport report;
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", time.year, time.month, time.day);
    report.date = text;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    report.time = text;
    for (const RaisedInput& raised : raisedInputs(inputMasks, inputNames)) {
        std::snprintf(text, sizeof text, "(Module %02d)", raised.module);
        // The module prefix "(Module 02)" is joined to the name with no space between them, and an
        // unnamed input leaves the prefix alone.
        report.alarms.push_back(text + raised.name);
    }
    return report;
}

}  // namespace ambro::live
