// One run per skin image at a time. Two runs on the same skin (a double
// double-click) would otherwise share the temporary files and could move a
// half-written file over the image.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "image/skin_files.h"
#include "platform/console.h"
#include "platform/files.h"

namespace image {

// Takes the lock on the skin's folder for as long as `lock` lives. Returns
// false, after saying so on the console, when another run holds it, the
// folder is missing or the lock cannot be taken; nothing may then be written.
bool lock_image(platform::Files& files, platform::Console& console,
                const SkinFiles& names,
                std::unique_ptr<platform::HeldLock>& lock);

// Under the lock: removes the temporary files a killed earlier run may have
// left beside the image and the backup, when they are plain files.
void remove_leftovers(platform::Files& files, const SkinFiles& names);

// The road of every run that writes beside the image: takes the lock on the
// skin of `image_path`, clears a killed run's leftovers and runs `work`.
// Every write goes beside the image first, so a block that cannot be had
// leaves every file whole: `out_of_memory` then says so. Returns what `work`
// returned, false when the lock was not had or memory ran out.
bool run_locked(platform::Files& files, platform::Console& console,
                const std::string& image_path,
                const std::function<bool(const SkinFiles&)>& work,
                const std::function<void(const SkinFiles&)>& out_of_memory);

// Says on the console that there is no image at `image_path`.
void report_missing_image(platform::Console& console,
                          const std::string& image_path);

}  // namespace image
