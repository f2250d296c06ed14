# make run   installs what is missing, builds and starts tovi
# make test  installs what is missing, builds from scratch in build/test and runs every test
JOBS ?= $(shell nproc)

.PHONY: deps build run test asan bench clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build build/default -j $(JOBS)

run: build
	build/default/src/app/tovi $(ARGS)

test: deps
	rm -rf build/test
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVI_BUILD_BENCH=OFF
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build build/asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Runs every benchmark, then fails when any of them missed a target.
bench: build
	@status=0; for b in build/default/bench/bench_*; do \
		[ -f "$$b" ] && [ -x "$$b" ] || continue; \
		echo "== $$b"; QT_QPA_PLATFORM=offscreen "$$b" || { echo "== $$b FAILED"; status=1; }; \
	done; exit $$status

clean:
	rm -rf build
