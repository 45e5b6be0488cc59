/*
 * Turns live-view key events into a shared key word and Enter-press timing. Arrow key-downs set
 * the word that the control thread polls. Enter key-downs record a start tick, and key-ups and
 * timer ticks then decide between a short press and the held home command. The control thread
 * reads the word through takeKeyCommand.
 */
#include "live/model/LiveKeys.h"

namespace ambro::live {

namespace {

bool isEnter(LiveKey key) { return key == LiveKey::Enter || key == LiveKey::Action; }

std::optional<std::uint32_t> arrowWord(LiveKey key) {
    switch (key) {
        case LiveKey::Up: return kKeyWordUp;
        case LiveKey::Down: return kKeyWordDown;
        case LiveKey::Left: return kKeyWordLeft;
        case LiveKey::Right: return kKeyWordRight;
        default: return std::nullopt;
    }
}

}  // namespace

KeyDownResult LiveKeys::keyDown(LiveKey key, std::uint32_t now, bool autoRepeat) {
    if (const auto word = arrowWord(key)) {
        keyWord_ = *word;
        // The word is replaced, not OR-ed, so only the latest arrow is held.
        return {true, key};
    }
    if (isEnter(key)) {
        if (!autoRepeat) enterDown_ = now;
        return {true, std::nullopt};
    }
    // Any other key cancels a pending Enter press.
    enterDown_.reset();
    return {};
}

// Every Enter key up ends the press: a long press that has not reached the
// hold time yet must not turn into "home" after the key was let go.
bool LiveKeys::keyUp(LiveKey key, std::uint32_t now) {
    if (!isEnter(key)) {
        // Any key-up other than Enter, including one of another arrow, stops the held move.
        keyWord_ = 0;
        clearTicks();
        return false;
    }
    // Unsigned subtraction survives a tick wrap: pressed at 0xFFFFFF00 and released at 0x100 is
    // 512 ms, a short press.
    const bool shortPress = enterDown_ && now - *enterDown_ <= kShortPressMs;
    clearTicks();
    return shortPress;
}

bool LiveKeys::timerTick(std::uint32_t now) {
    // Home fires only after strictly more than kHoldMs. Clearing the start tick stops later ticks,
    // and keeps the following key-up from counting as a short press.
    if (!enterDown_ || now - *enterDown_ <= kHoldMs) return false;
    keyWord_ = kKeyWordHome;
    clearTicks();
    return true;
}

std::optional<ptz::DomeAction> LiveKeys::takeKeyCommand() {
    std::uint32_t word = keyWord_.load();
    if (word & kKeyWordUp) return ptz::DomeAction::TiltUp;
    if (word & kKeyWordDown) return ptz::DomeAction::TiltDown;
    if (word & kKeyWordLeft) return ptz::DomeAction::PanLeft;
    if (word & kKeyWordRight) return ptz::DomeAction::PanRight;
    // Arrow bits stay set, so each call repeats the move until the key is released. Only Home is
    // consumed, and only when the word is still unchanged; an arrow written meanwhile makes the
    // exchange fail and is kept.
    if ((word & kKeyWordHome) && keyWord_.compare_exchange_strong(word, 0)) {
        return ptz::DomeAction::Home;
    }
    return std::nullopt;
}

void LiveKeys::clear() {
    keyWord_ = 0;
    clearTicks();
}

void LiveKeys::clearTicks() { enterDown_.reset(); }

}  // namespace ambro::live
