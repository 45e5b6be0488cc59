/*
 * Speaks the current generation's framed protocol over one LiveConnection. The connection starts a
 * video reader and an auxiliary reader during connect() through the hooks registered here. Each
 * request on the command connection (choosing a camera, dome commands, output pulses, stopVideo)
 * first takes clientMutexPtz_ with bounded tries. The video reader stores a status record, then
 * decodes frames into a reused buffer and publishes them to the shared latest-picture slot.
 * interrupt() and close() set stopping_ and unblock the sockets, and close() joins both readers.
 */
#include "live/current/CurrentGenerationSession.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/PictureRows.h"
#include "net/StreamIo.h"
#include "platform/ByteOrder.h"
#include "platform/TimedLock.h"

namespace ambro::live {

namespace {

using platform::loadLe16;
using platform::loadLe32;

// Each video frame head starts with this word, read little-endian.
constexpr std::uint32_t kVideoMagic = 'e' | ('S' << 8) | ('o' << 16) | ('R' << 24);
// The byte offset in a status record of its little-endian 16-bit index.
constexpr std::size_t kStatusIndexOffset = 12;
constexpr int kLastOutput = 32;

// One bit per dome feature, from bit 0 for home to bit 7 for presets. A dome with only pan and
// zoom gives 8 + 16 = 24.
std::uint8_t capabilityByte(const ptz::PtzProtocol& protocol) {
    return static_cast<std::uint8_t>(
        (protocol.hasHome() << 0) | (protocol.hasAutoFocus() << 1) | (protocol.hasTilt() << 2) |
        (protocol.hasPan() << 3) | (protocol.hasZoom() << 4) | (protocol.hasFocus() << 5) |
        (protocol.hasAuto() << 6) | (protocol.hasPreset() << 7));
}

}  // namespace

CurrentGenerationSession::CurrentGenerationSession(net::LiveConnection& connection,
                                                   Listener& listener, std::string ptzDirectory,
                                                   media::LatestPicture& pictures)
    : connection_(connection),
      listener_(listener),
      ptzDirectory_(std::move(ptzDirectory)),
      frame_(kMaxFrameLength + media::FrameDecoder::kInputPadding),
      pictures_(pictures) {
    // The destructor unregisters these hooks only after close() has joined the readers.
    connection_.setStreamReaders(this);
}

CurrentGenerationSession::~CurrentGenerationSession() {
    close();
    connection_.setStreamReaders(nullptr);
}

net::ConnectOutcome CurrentGenerationSession::connect() {
    // The readers start before the handshake's last requests; holding the
    // command connection keeps every other request out until it is done.
    const auto lock = lockCommandConnection();
    if (!lock) return net::ConnectOutcome::Interrupted;
    const net::ConnectOutcome outcome = connection_.connectSession();
    if (outcome != net::ConnectOutcome::Accepted) return outcome;
    const auto& cameras = connection_.cameraList().cameras;
    if (cameras.empty()) return outcome;
    // Server camera numbers start at 1 and the session's at 0, so an entry numbered 1 becomes
    // camera 0. With no cameras the outcome is still Accepted, but no camera is chosen.
    currentCamera_ = cameras.front().number - 1;
    videoOn_ = true;
    // The result is ignored, so the handshake is accepted even without a dome description.
    requestPtzDescriptionLocked(currentCamera_);
    return outcome;
}

SelectResult CurrentGenerationSession::selectCamera(int camera) {
    const auto& cameras = connection_.cameraList().cameras;
    const bool listed = std::any_of(cameras.begin(), cameras.end(),
                                    [&](const net::CameraEntry& entry) {
                                        return entry.number == camera + 1;
                                    });
    // Checked before locking, so an unlisted camera never waits for the command connection. For
    // example, camera 2 matches the entry numbered 3.
    if (!listed) return SelectResult::NotInList;
    const auto lock = lockCommandConnection();
    if (!lock) return SelectResult::Busy;
    // Nothing is sent when this camera is already shown and its dome described.
    if (camera == currentCamera_ && videoOn_ && lastLoaded_) return SelectResult::Selected;
    // One bit per camera, so camera 2 asks for mask 4, and mask 0 (stopVideo) asks for none.
    if (!connection_.requestVideoChannels(1u << camera)) return SelectResult::Failed;
    currentCamera_ = camera;
    videoOn_ = true;
    // If the description fails, the channel and currentCamera_ have already switched, and the
    // result is Failed.
    return requestPtzDescriptionLocked(camera) ? SelectResult::Selected : SelectResult::Failed;
}

bool CurrentGenerationSession::stopVideo() {
    const auto lock = lockCommandConnection();
    if (!lock || !connection_.requestVideoChannels(0)) return false;
    videoOn_ = false;
    return true;
}

std::unique_lock<std::timed_mutex> CurrentGenerationSession::lockCommandConnection() {
    // The tries are abandoned once stopping_ is set. The returned lock then owns nothing, which
    // callers test as failure.
    if (!platform::lockWithTries(clientMutexPtz_, kLockTries, kLockTry, stopping_)) return {};
    return std::unique_lock<std::timed_mutex>(clientMutexPtz_, std::adopt_lock);
}

bool CurrentGenerationSession::requestPtzDescriptionLocked(int camera) {
    // The caller holds the command connection. With no reply, the previous dome state stays.
    const auto description = connection_.requestPtzDescription(static_cast<std::uint32_t>(camera));
    if (!description) return false;
    setUpPtz(*description);
    return true;
}

// Loads the dome's protocol unless the same protocol and address are loaded.
void CurrentGenerationSession::setUpPtz(const net::PtzDescription& description) {
    ptzPresent_ = description.present;
    ptzLine_ = description.line;
    // With no dome, protocol_ stays null, so same is false and each such description reports
    // ptzChanged(false, 0, 0) again.
    const bool same = protocol_ && lastLoaded_ &&
                      lastLoaded_->protocolName == description.protocolName &&
                      lastLoaded_->address == description.address;
    if (!same) {
        protocol_.reset();
        if (description.present) {
            protocol_ = std::make_shared<const ptz::PtzProtocol>(
                ptzDirectory_, description.protocolName, description.addressNumber(),
                description.speedLevelNumber());
            listener_.ptzChanged(true, capabilityByte(*protocol_), protocol_->presetCount());
        } else {
            listener_.ptzChanged(false, 0, 0);
        }
    }
    // Stored even when nothing was reloaded, so the shortcut in selectCamera sees a described
    // dome.
    lastLoaded_ = description;
}

PtzResult CurrentGenerationSession::cameraAction(ptz::DomeAction action) {
    if (const PtzResult prepared = prepareDome(); prepared != PtzResult::Sent) return prepared;
    const auto commands = protocol_->commands(action);
    if (!commands) return PtzResult::Failed;
    return send(*commands);
}

PtzResult CurrentGenerationSession::goPreset(int presetNumber) {
    if (const PtzResult prepared = prepareDome(); prepared != PtzResult::Sent) return prepared;
    return send(protocol_->goPreset(presetNumber));
}

// The dome is asked for before every command, as the camera or its dome may
// have changed since.
PtzResult CurrentGenerationSession::prepareDome() {
    // Held only while the dome is checked; the commands then take the lock again one by one.
    const auto lock = lockCommandConnection();
    if (!lock) return PtzResult::Busy;
    const int camera = currentCamera_;
    if (camera < 0) return PtzResult::NoCamera;
    if (!requestPtzDescriptionLocked(camera)) return PtzResult::Failed;
    if (!ptzPresent_) return PtzResult::NoDome;
    if (!protocol_ || protocol_->failed()) return PtzResult::ProtocolUnavailable;
    return PtzResult::Sent;
}

PtzResult CurrentGenerationSession::send(const ptz::DomeActionCommands& commands) {
    if (commands.empty()) return PtzResult::Unsupported;
    if (!sendCommands(commands.start, commands.interval)) return PtzResult::Failed;
    if (!commands.stop.empty()) {
        if (!sendCommands(commands.stop, commands.interval)) return PtzResult::Failed;
        // After a stop sequence, the caller waits kFinalPtzPause before send returns.
        std::this_thread::sleep_for(kFinalPtzPause);
    }
    return PtzResult::Sent;
}

// Each command as a pass-through request after the packet's pause; the
// command connection is held for the request only, never over a pause.
bool CurrentGenerationSession::sendCommands(const std::vector<ptz::TypedDomeCommand>& commands,
                                            int interval) {
    for (const auto& typed : commands) {
        // The pause comes before every command, the first too, so three commands at 100 ms take at
        // least 300 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        // Other requests, such as a camera choice, can go between two commands.
        const auto lock = lockCommandConnection();
        if (!lock) return false;
        const std::span<const std::uint8_t> bytes(typed.command.bytes.data(),
                                                  static_cast<std::size_t>(typed.command.length));
        if (!connection_.requestPtzPassThrough(ptzLine_, bytes)) return false;
    }
    return true;
}

bool CurrentGenerationSession::pulseOutput(int output) {
    // Output 1 is sent as number 0; 0 or 33 are refused without a request.
    if (output < 1 || output > kLastOutput) return false;
    const auto lock = lockCommandConnection();
    if (!lock) return false;
    const auto number = static_cast<std::uint16_t>(output - 1);
    // Set to 1, then back to 0, under one lock. If the first request fails, the second is not
    // sent.
    return connection_.requestOutput(number, 1) && connection_.requestOutput(number, 0);
}

void CurrentGenerationSession::interrupt() {
    // Makes every later lockCommandConnection give up and both readers' loops end.
    stopping_ = true;
    connection_.interrupt();
}

// Without readers (an older server answered the handshake, and its session
// goes on on the same connection) the connection is left alone.
void CurrentGenerationSession::close() {
    stopping_ = true;
    // Interrupts first, so readers blocked in a receive return and can be joined.
    if (videoReader_.joinable() || auxiliaryReader_.joinable()) connection_.interrupt();
    if (videoReader_.joinable()) videoReader_.join();
    if (auxiliaryReader_.joinable()) auxiliaryReader_.join();
}

void CurrentGenerationSession::startAuxiliaryReader(net::LiveConnection&) {
    auxiliaryReader_ = std::thread([this] { runAuxiliaryReader(); });
}

void CurrentGenerationSession::startVideoReader(net::LiveConnection&) {
    videoReader_ = std::thread([this] {
        runVideoReader();
        // Reported only when the reader ended by itself, not during interrupt() or close().
        if (!stopping_) listener_.videoStopped();
    });
}

// Drains the auxiliary stream: framed messages read whole and dropped.
void CurrentGenerationSession::runAuxiliaryReader() {
    auto& socket = connection_.auxiliarySocket();
    while (!stopping_) {
        std::uint8_t head[net::kHeadSize];
        if (net::receiveExactly(socket, head, sizeof head) != net::IoResult::Done) return;
        const std::uint32_t length = loadLe32(head + 4);
        // The length includes the head, so a message of exactly kHeadSize has nothing to discard.
        // A length outside kHeadSize to kMaxReplyLength ends the reader without a message.
        if (length < net::kHeadSize || length > net::kMaxReplyLength) return;
        if (net::discardExactly(socket, length - net::kHeadSize) != net::IoResult::Done) return;
    }
}

void CurrentGenerationSession::runVideoReader() {
    auto& socket = connection_.videoSocket();
    std::uint8_t record[kStatusRecordSize];
    // Each video stream opens with one status record. If reading it fails, the reader ends without
    // reporting a disconnect.
    if (net::receiveExactly(socket, record, sizeof record) != net::IoResult::Done) return;
    storeStatusRecord(record);

    const auto broken = [this] {
        // Only a failed receive counts as a disconnect, and only when no stop was asked for.
        if (!stopping_) listener_.disconnected();
    };
    while (!stopping_) {
        std::uint8_t head[kVideoHeadSize];
        if (net::receiveExactly(socket, head, sizeof head) != net::IoResult::Done) return broken();
        const std::uint32_t total = loadLe32(head + 4);
        // A wrong magic or a length no frame can have: the stream cannot be
        // followed any more, so the reader ends without a message.
        if (loadLe32(head) != kVideoMagic || total > kMaxFrameLength || total < kVideoHeadSize) {
            return;
        }
        // The head counts in total, so the payload is the rest, and the checks above keep it
        // within frame_.
        const int payload = static_cast<int>(total - kVideoHeadSize);
        if (net::receiveExactly(socket, frame_.data(), payload) != net::IoResult::Done) {
            return broken();
        }
        handleFrame(head, static_cast<std::size_t>(payload));
    }
}

void CurrentGenerationSession::storeStatusRecord(const std::uint8_t* record) {
    const int index = loadLe16(record + kStatusIndexOffset);
    // A record whose index lies outside the table is dropped.
    if (index >= kStatusRecords) return;
    std::lock_guard lock(statusMutex_);
    std::memcpy(statusRecords_[index].data(), record, kStatusRecordSize);
    statusReceived_[index] = true;
}

bool CurrentGenerationSession::statusRecordReceived(int index) const {
    std::lock_guard lock(statusMutex_);
    return index >= 0 && index < kStatusRecords && statusReceived_[index];
}

void CurrentGenerationSession::handleFrame(const std::uint8_t* head, std::size_t payloadLength) {
    // Head bytes 16 to 19 hold the sequence, byte 32 the size code and byte 34 the kind; a kind-0
    // frame decodes alone.
    const std::uint32_t sequence = loadLe32(head + 16);
    const int sizeCode = head[32];
    const int kind = head[34];
    // After a lost frame, dependent frames wait for one that decodes alone.
    if (!(lastSequence_ == 0 || sequence == lastSequence_ + 1 || kind == 0)) return;
    lastSequence_ = sequence;
    // Kinds 2 and above keep the sequence going but are never decoded.
    if (kind >= 2) return;
    if (!pictures_.wanted()) {
        awaitingKeyFrame_ = true;
        return;
    }
    if (awaitingKeyFrame_ && kind != 0) return;
    awaitingKeyFrame_ = false;
    if (payloadLength == 0) {
        listener_.videoLost();
        return;
    }
    const auto size = imageSizeOfCode(sizeCode);
    if (!size) {
        // The decoder is left as it was, so every frame with this code reports again.
        listener_.unsupportedImageSize(sizeCode);
        return;
    }
    // Only a new size code rebuilds the decoder and buffer, so the listener hears each new size
    // once.
    if (sizeCode != lastSizeCode_) {
        try {
            configurePicture(*size);
        } catch (const std::bad_alloc&) {
            // No room for this size's pictures: shown like a size the client
            // cannot show, and asked for again with the next frame.
            decoder_.reset();
            listener_.unsupportedImageSize(sizeCode);
            return;
        }
        lastSizeCode_ = sizeCode;
        listener_.pictureSizeChanged(size->width, size->height);
    }

    // The slot gave back an older buffer with the last picture published.
    picture_.reserveFor(pictureSize_.width, pictureSize_.height, decoder_->stride(),
                        decoder_->pictureBytes());
    std::uint8_t* pixels = picture_.pixels.data();
    if (decoder_->decode(frame_.data(), payloadLength, pixels) != media::kDecoderDone ||
        !decoder_->pictureProduced()) {
        return;
    }
    if (pictureSize_.rowsDoubled) media::copyEvenRows(pixels, picture_.stride, picture_.height);
    // The time is taken on arrival, on the steady clock.
    picture_.timeMs = arrivalTimeMs();
    // The listener sees the pixels before publish, which may give picture_ a different buffer.
    listener_.pictureDecoded({pixels, picture_.width, picture_.height, picture_.stride,
                              picture_.timeMs});
    pictures_.publish(picture_);
}

void CurrentGenerationSession::configurePicture(const ImageSize& size) {
    pictureSize_ = size;
    // The decoder comes first because the buffer's size is its pictureBytes(). An allocation
    // failure in either one reaches the catch in handleFrame.
    decoder_ = std::make_unique<media::PictureDecoder>(size.width, size.height);
    picture_.pixels.assign(decoder_->pictureBytes(), 0);
}

}  // namespace ambro::live
