/*
 * Builds a simulated installation from SimOptions. It holds a camera catalogue, one optional dome
 * model per camera, I/O, recordings and a picture synthesiser that reads the same cameras, domes
 * and I/O. domes_ owns the domes and hands them to the synthesiser as plain pointers, in camera
 * order, with null where a camera has no dome.
 */
#include "tools/sim/Installation.h"

namespace ambro::sim {

namespace {

// Each camera index gets one slot, and a camera without a dome gets nullptr, so the slot indices
// still match the catalogue.
std::vector<std::unique_ptr<DomeModel>> domesFor(const CameraCatalogue& cameras) {
    std::vector<std::unique_ptr<DomeModel>> domes;
    for (int i = 0; i < cameras.count(); ++i) {
        domes.push_back(cameras.camera(i).hasDome() ? std::make_unique<DomeModel>() : nullptr);
    }
    return domes;
}

}  // namespace

Installation::Installation(const SimOptions& options, SimLog& log)
    : log_(log), cameras_(options.cameras, options.liveSizeCode), domes_(domesFor(cameras_)), io_(log),
      recordings_(cameras_, options.recordingDays, options.recordingGaps),
      synthesiser_(cameras_, pointersTo(domes_), io_), users_(options.users),
      faults_(options.faults), recordingSize_(options.recordingSize) {}

// The pointers are borrowed from domes_, which keeps ownership.
std::vector<DomeModel*> Installation::pointersTo(
    const std::vector<std::unique_ptr<DomeModel>>& domes) {
    std::vector<DomeModel*> pointers;
    for (const auto& dome : domes) pointers.push_back(dome.get());
    return pointers;
}

// Returns null both for an index outside the catalogue and for a camera that has no dome.
DomeModel* Installation::dome(int camera) {
    if (camera < 0 || camera >= static_cast<int>(domes_.size())) return nullptr;
    return domes_[static_cast<std::size_t>(camera)].get();
}

}  // namespace ambro::sim
