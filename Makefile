# Set-up and everyday commands; each one installs what it needs first.
SHELL := /bin/bash

.PHONY: all deps test-deps fuzz-deps build run test test-sanitized test-threads fuzz db-stop clean

all: build

deps:
	@bash scripts/ensure-packages.sh scripts/packages.txt

test-deps:
	@bash scripts/ensure-packages.sh scripts/packages.txt scripts/packages-test.txt

fuzz-deps:
	@bash scripts/ensure-packages.sh scripts/packages.txt scripts/packages-fuzz.txt

build: deps
	@bash scripts/build.sh

# Only the server and the browser application: the tests wait for make test.
run: deps
	@bash scripts/build.sh --serve
	@bash scripts/run.sh

# CI also gives every fuzz target its short run and runs the sanitizer
# builds' tests, all first, so that the plain suite's summary stays the last
# thing printed.
test: test-deps
	@if [[ $${CI:-} == true ]]; then bash scripts/ensure-packages.sh scripts/packages-fuzz.txt; fi
	@bash scripts/build.sh
	@if [[ $${CI:-} == true ]]; then bash scripts/fuzz.sh; fi
	@if [[ $${CI:-} == true ]]; then bash scripts/test-sanitized.sh; fi
	@if [[ $${CI:-} == true ]]; then bash scripts/test-threads.sh; fi
	@bash scripts/test.sh

test-sanitized: deps
	@bash scripts/test-sanitized.sh

test-threads: deps
	@bash scripts/test-threads.sh

fuzz: fuzz-deps
	@bash scripts/fuzz.sh

db-stop:
	@bash scripts/mariadb.sh stop .local/db

clean:
	rm -rf build build-asan build-tsan build-fuzz
