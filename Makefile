# Set-up and everyday commands; each one installs what it needs first.
SHELL := /bin/bash

.PHONY: all deps build run test test-sanitized test-threads fuzz db-stop clean

all: build

deps:
	@bash scripts/ensure-packages.sh

build: deps
	@bash scripts/build.sh

run: build
	@bash scripts/run.sh

# CI also gives every fuzz target its short run and runs the sanitizer
# builds' tests, all first, so that the plain suite's summary stays the last
# thing printed.
test: build
	@if [[ $${CI:-} == true ]]; then bash scripts/fuzz.sh; fi
	@if [[ $${CI:-} == true ]]; then bash scripts/test-sanitized.sh; fi
	@if [[ $${CI:-} == true ]]; then bash scripts/test-threads.sh; fi
	@bash scripts/test.sh

test-sanitized: deps
	@bash scripts/test-sanitized.sh

test-threads: deps
	@bash scripts/test-threads.sh

fuzz: deps
	@bash scripts/fuzz.sh

db-stop:
	@bash scripts/mariadb.sh stop .local/db

clean:
	rm -rf build build-asan build-tsan build-fuzz
