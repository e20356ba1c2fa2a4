# The newcomer's entry points. Each installs what is missing first.
#   make run     build and start Tavrin
#   make test    every test: the suite, the suite again under ASan/UBSan, and each fuzzer briefly
#   make unit    the suite alone (quick)
#   make fuzz    each fuzzer for FUZZ_SECONDS (default 60)
#   make bench   the benchmarks and the comparisons, with their figures
BUILD ?= build
JOBS ?= $(shell nproc)
# Unity builds: each of Qt's and the tests' large headers read once for a batch of files, not
# once a file, which halves a fresh build (UNITY=-DCMAKE_UNITY_BUILD=OFF for one file a unit
# while editing).
UNITY ?= -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(UNITY)
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 5

.PHONY: all deps build unit test run asan fuzz-build fuzz bench package clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test: unit asan
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

run: build
	./$(BUILD)/tavrin

# A Debian package: build/tavrin_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON -DTAVRIN_BENCHMARKS=OFF \
	  $(UNITY)
	cmake --build $(BUILD)-asan -j $(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

fuzz-build: deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTAVRIN_FUZZ=ON -DTAVRIN_DESKTOP=OFF -DTAVRIN_BENCHMARKS=OFF -DBUILD_TESTING=OFF $(UNITY)
	cmake --build $(BUILD)-fuzz -j $(JOBS)

fuzz: fuzz-build
	bash scripts/run-fuzzers $(BUILD)-fuzz $(FUZZ_SECONDS)

bench: build
	./$(BUILD)/bench/scan_benchmark
	bash bench/compare_check.sh $(BUILD)
	bash bench/idle.sh $(BUILD)/tavrin
	bash bench/beside_tray_programs.sh $(BUILD)/tavrin
	bash bench/memory.sh $(BUILD)/tavrin
	bash bench/batch_window_memory.sh $(BUILD)/tavrin
	xvfb-run -a -s "-nolisten tcp -screen 0 1920x1080x24" ./$(BUILD)/bench/thumbnail_window_benchmark
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/offer_latency_benchmark
	./$(BUILD)/bench/send_verdict_benchmark
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/single_mode_soak
	./$(BUILD)/bench/localsend_throughput $(BUILD)/tests/localsend_device
	./$(BUILD)/bench/quickshare_throughput tests/quickshare/quickshare_phone.py
	QT_QPA_PLATFORM=offscreen bash tests/in_own_network.sh \
	  ./$(BUILD)/bench/localsend_under_load tests/localsend/announcement_flood.py
	bash bench/hot_key_latency.sh $(BUILD)/tavrin $(BUILD)/bench/hot_key_latency
	bash bench/switch_mode_latency.sh $(BUILD)/tavrin

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
