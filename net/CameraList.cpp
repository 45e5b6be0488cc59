/*
 * Reads camera names out of a current-generation server description and maps a server's kind
 * number to how the client treats it. Each camera record is a fixed-size slot that follows a
 * header, and its name is a fixed text field inside that slot.
 */
#include "net/CameraList.h"

#include <span>

#include "net/FixedText.h"

namespace ambro::net {

namespace {

constexpr std::size_t kCameraRecordsOffset = 28;
constexpr std::size_t kCameraRecordSize = 44;
constexpr std::size_t kCameraNameOffset = 12;
constexpr int kCameraCount = 32;

std::string cameraRecordName(const ServerDescription& description, int recordIndex) {
    // Record 2's name starts at 28 + 2 * 44 + 12 = 128 and runs 32 bytes, to the end of the
    // record.
    const std::size_t offset =
        kCameraRecordsOffset + recordIndex * kCameraRecordSize + kCameraNameOffset;
    return fixedText(std::span(description).subspan(offset, kCameraRecordSize - kCameraNameOffset));
}

}  // namespace

ServerKind rememberedServerKind(std::int32_t kind) {
    if (kind == 62) return ServerKind::SharedCameraName;
    if (kind == 51) return ServerKind::ReducedButtons;
    return ServerKind::Other;
}

ServerKindTraits serverKindTraits(std::int32_t kind) {
    ServerKindTraits traits;
    traits.reducedButtons = rememberedServerKind(kind) == ServerKind::ReducedButtons;
    traits.sharedCameraName = rememberedServerKind(kind) == ServerKind::SharedCameraName;
    // Kinds 519 and 520 flip every picture and 505 and 506 flip only small ones; every other kind
    // keeps PictureFlip::None.
    switch (kind) {
        case 519:
        case 520: traits.flip = PictureFlip::Always; break;
        case 505:
        case 506: traits.flip = PictureFlip::SmallPictures; break;
        default: break;
    }
    return traits;
}

CameraList CameraList::fromServer(std::uint32_t channelMask, const ServerDescription& description) {
    CameraList list;
    list.kind = rememberedServerKind(serverKindOf(description));
    const bool sharedName = list.kind == ServerKind::SharedCameraName;
    const int firstBit = sharedName ? 1 : 0;
    // For example, mask 0b1011 lists cameras 1, 2 and 4 with first mask 1. Under kind 62, bit 0 is
    // skipped, which gives cameras 2 and 4 with first mask 2, all under record 0's name. A mask of
    // 0 leaves the list empty and the first mask at 0.
    for (int bit = firstBit; bit < kCameraCount; ++bit) {
        const std::uint32_t cameraMask = 1u << bit;
        if ((channelMask & cameraMask) == 0) continue;
        list.cameras.push_back({bit + 1, cameraRecordName(description, sharedName ? 0 : bit)});
        if (list.firstCameraMask == 0) list.firstCameraMask = cameraMask;
    }
    return list;
}

}  // namespace ambro::net
