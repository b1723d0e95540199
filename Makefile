# The two everyday commands: `make play` and `make test`. Both install what is
# missing, configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all bootstrap configure build play test test-online bench fuzz fuzz-long sanitize package screens clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	@bash scripts/play.sh $(BUILD) $(ARGS)

test: build
	@bash scripts/test.sh $(BUILD)

# The online clients against the backend's authentication emulator and an
# independent database server (Node).
test-online: build
	@bash scripts/test_online.sh $(BUILD)

# kelvash_<version>_<arch>.deb in $(BUILD)/packages
package: build
	@cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/packages
	@ls $(BUILD)/packages/*.deb

# Pictures of every screen in docs/screens (see docs/screens/README.md).
screens: build
	@bash scripts/screens.sh $(BUILD)

bench: build
	@bash scripts/bench.sh $(BUILD)

fuzz: bootstrap
	@bash scripts/fuzz.sh short

fuzz-long: bootstrap
	@bash scripts/fuzz.sh long

sanitize: bootstrap
	@bash scripts/sanitize.sh

clean:
	rm -rf $(BUILD) build-fuzz build-asan build-tsan
