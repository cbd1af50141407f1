# Set-up and everyday commands; each one installs what it needs first.
SHELL := /bin/bash

.PHONY: all deps build run test test-sanitized test-threads db-stop clean

all: build

deps:
	@bash scripts/ensure-packages.sh

build: deps
	@bash scripts/build.sh

run: build
	@bash scripts/run.sh

test: build
	@bash scripts/test.sh

test-sanitized: deps
	@bash scripts/test-sanitized.sh

test-threads: deps
	@bash scripts/test-threads.sh

db-stop:
	@bash scripts/mariadb.sh stop .local/db

clean:
	rm -rf build build-asan build-tsan
