# The two commands a newcomer needs: `make run` and `make test`. Everything else is listed in README.md.
SHELL := /bin/bash
BUILD_DIR ?= build
TEST_DIR ?= build/test
TSAN_DIR ?= build/tsan
CMAKE_GEN := -G Ninja

.PHONY: run build test deps web configure-test tsan bench fuzz server format clean

deps:
	@bash scripts/install-deps.sh

web: deps
	@if [ -f apps/app/package.json ]; then npm run build -w apps/app; fi

build: deps web
	cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRENFIELD_TESTS=OFF
	cmake --build $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/wrenfield

test: deps web
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DWRENFIELD_SANITIZE=ON
	cmake --build $(TEST_DIR)
	@bash scripts/run-tests.sh $(TEST_DIR)

tsan: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DWRENFIELD_TSAN=ON
	cmake --build $(TSAN_DIR) --target tsan_tests
	for t in instant_test runtime_test atomic_file_test config_test state_test app_test commands_test; do \
	  $(TSAN_DIR)/tests/$$t --gtest_brief=1 || exit 1; \
	done

bench: deps web
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWRENFIELD_TESTS=OFF -DWRENFIELD_BENCH=ON
	cmake --build build/bench
	@bash scripts/run-bench.sh build/bench

fuzz: deps
	@bash scripts/fuzz.sh

server: build
	mkdir -p $(BUILD_DIR)/devserver-data
	./$(BUILD_DIR)/wrenfield-devserver serve --http 127.0.0.1:8090 --dir $(BUILD_DIR)/devserver-data

format:
	find src tests bench server -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
