#!/usr/bin/env bash
# Builds everything and runs every test, then the window-free tests once more under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVANE_BUILD_UI=ON \
      -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --timeout 300)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVANE_SANITIZE=thread \
      -DQUILVANE_BUILD_UI=OFF -DQUILVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target message_core_test renderer_test render_pool_test view_test \
      simd_kernel_test anim_test save_to_avi_test animation_cli_test
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" --output-on-failure --timeout 600 \
   -R '^(MessageCore|Renderer|RendererNotices|Kinds/RendererPictures|ColorMapping|RenderPool|View|Blur|VectorKernel|Simd|Kernel|AnimObject|PlayerClock|SaveToAviTest|AnimationFrames)')
