#!/usr/bin/env bash
# What CI runs: the normal build with every test and the benchmarks, then the whole test suite
# (window tests included) again in three more builds: Debug (asserts on), ThreadSanitizer, and
# AddressSanitizer with UBSan. The builds run one after another, each on JOBS processes; the
# four test runs then share JOBS. Each step writes its output to a log in its build folder;
# the end shows a summary, and the exit code is non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh || exit 1
jobs=${JOBS:-$(nproc)}

# Sanitizer builds: line tables are enough for their reports, -O1 keeps them quick to build,
# and without NDEBUG their asserts stay on.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
           -DQUILVANE_BUILD_BENCH=OFF)
names=(release debug tsan asan)
declare -A dir=([release]=build [debug]=build-debug [tsan]=build-tsan [asan]=build-asan)
declare -A timeout=([release]=300 [debug]=600 [tsan]=900 [asan]=900)
declare -A options
options[release]="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVANE_BUILD_BENCH=ON"
options[debug]="-DCMAKE_BUILD_TYPE=Debug -DQUILVANE_BUILD_BENCH=OFF"
declare -A build_result test_result build_time test_time

configure() {
    local n=$1
    local args=(-S . -B "${dir[$n]}" -G Ninja -DQUILVANE_BUILD_UI=ON -DQUILVANE_BUILD_TESTS=ON)
    case $n in
        tsan) args+=("${sanitized[@]}" -DQUILVANE_SANITIZE=thread) ;;
        asan) args+=("${sanitized[@]}" -DQUILVANE_SANITIZE=address) ;;
        *) read -ra extra <<<"${options[$n]}"; args+=("${extra[@]}" -DQUILVANE_SANITIZE=) ;;
    esac
    cmake "${args[@]}"
}

build() {
    local n=$1 log="${dir[$1]}/ci-build.log" start=$SECONDS
    mkdir -p "${dir[$n]}"
    echo "== $n: building in ${dir[$n]} ($jobs jobs)"
    if { configure "$n" && cmake --build "${dir[$n]}" -j "$jobs"; } >"$log" 2>&1; then
        build_result[$n]=ok
    else
        build_result[$n]=FAILED
        echo "-- $n: the build failed; from $log:"
        grep -A 40 -m 3 -E '^FAILED:|CMake Error' "$log" || tail -n 40 "$log"
    fi
    build_time[$n]=$((SECONDS - start))
}

# ctest -j for each suite when they run side by side: at least 1 each, the spare jobs in
# proportion to what each suite costs (ThreadSanitizer's window tests the most, then the
# Debug build's unoptimised vector kernels).
declare -A share=([release]=1 [debug]=1 [tsan]=1 [asan]=1)
if ((jobs > 4)); then
    extra=$((jobs - 4))
    share[debug]=$((1 + (extra * 3 + 5) / 10))
    share[asan]=$((1 + (extra * 2 + 5) / 10))
    share[release]=$((1 + (extra + 5) / 10))
    share[tsan]=$((jobs - share[debug] - share[asan] - share[release]))
fi

# Tests known to fail under a sanitizer for reasons other than our code, left out of that run
# (none at present).
declare -A exclude

run_tests() {
    local n=$1 j=$2 start=$SECONDS
    local skip=()
    [ -n "${exclude[$n]:-}" ] && skip=(-E "${exclude[$n]}")
    (cd "${dir[$n]}" && ctest -j "$j" --timeout "${timeout[$n]}" --output-on-failure "${skip[@]}") \
        >"${dir[$n]}/ci-test.log" 2>&1
    echo $((SECONDS - start)) >"${dir[$n]}/ci-test.time"
}

total_start=$SECONDS
for n in "${names[@]}"; do
    build "$n"
done

tested=()
for n in "${names[@]}"; do
    [ "${build_result[$n]}" = ok ] && tested+=("$n")
done
if ((jobs >= 4)); then
    echo "== testing ${tested[*]} side by side (ctest -j: $(for n in "${tested[@]}"; do
        printf '%s %s ' "$n" "${share[$n]}"; done))"
    pids=()
    for n in "${tested[@]}"; do
        run_tests "$n" "${share[$n]}" &
        pids+=($!)
    done
    wait "${pids[@]}"
else
    for n in "${tested[@]}"; do
        echo "== testing $n ($jobs jobs)"
        run_tests "$n" "$jobs"
    done
fi

failed=0
total_passed=0 total_failed=0 total_skipped=0
for n in "${names[@]}"; do
    if [ "${build_result[$n]}" != ok ]; then
        test_result[$n]="not run"
        failed=1
        continue
    fi
    log="${dir[$n]}/ci-test.log"
    test_time[$n]=$(cat "${dir[$n]}/ci-test.time" 2>/dev/null || echo "?")
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | tail -n 1)
    skipped=$(grep -c '(Skipped)$' "$log")
    failures=-1  # no summary: ctest did not finish
    if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        failures=${BASH_REMATCH[1]} ran=${BASH_REMATCH[2]}
        total_failed=$((total_failed + failures))
        total_passed=$((total_passed + ran - failures - skipped))
        total_skipped=$((total_skipped + skipped))
    fi
    if ((failures == 0)); then
        test_result[$n]="$ran tests passed, $skipped skipped"
    else
        test_result[$n]="FAILED: ${line:-ctest did not finish}"
        failed=1
        echo "-- $n: failing tests (the whole output is in $log):"
        sed -n '/^The following tests FAILED:/,$p' "$log" | grep -v '^Errors while running'
        # The output of each failed test, as ctest printed it.
        awk '/\*\*\*[A-Z]/ {show = 1; print; next}
             /^ *Start +[0-9]+: |^ *[0-9]+\/[0-9]+ Test +#|^[0-9]+% tests passed/ {show = 0}
             show' "$log" | head -n 300
    fi
done

echo
echo "== summary ($jobs jobs, $((SECONDS - total_start)) s in all)"
for n in "${names[@]}"; do
    printf '%-8s %-12s build %-6s %4s s   tests: %s\n' "$n" "${dir[$n]}" "${build_result[$n]}" \
        "${build_time[$n]}" "${test_result[$n]}${test_time[$n]:+ in ${test_time[$n]} s}"
    [ -n "${exclude[$n]:-}" ] && echo "         left out: ${exclude[$n]}"
done
# One closing line over the four runs, in the form test reports are read by.
echo "tests: $total_passed passed, $total_failed failed, $total_skipped skipped"
if ((failed)); then
    echo "FAILED"
    exit 1
fi
echo "all passed"
