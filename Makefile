# The commands a user types. Every target installs the Debian packages that are missing first.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

DEBIAN_PACKAGES := cmake g++ make ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
                   libncurses-dev libsqlite3-dev sqlite3 tmux libvterm-dev \
                   libgif-dev giflib-tools imagemagick gifsicle netpbm console-setup-linux python3

.PHONY: deps build release test demo bench clean

deps:
	@missing=$$(for p in $(DEBIAN_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -qq && apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "Missing Debian packages; run as root: apt-get install -y" $$missing; exit 1; \
	  fi; \
	fi

release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release -j $(JOBS)

build: release

test: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON >/dev/null
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: release
	tools/demo build/release/bin build/demo

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)
	tools/runbench build/bench

clean:
	rm -rf build
