# make run       - set up, build and start the program (builds the program and the tool only)
# make test      - set up, build and run every test
# make package   - build the Debian package mirovant_<version>_<arch>.deb in this folder
# make install   - install the build under PREFIX (/usr/local); make uninstall removes it again,
#                  with the folders it created
# make web       - build the page (one HTML file, the core in WebAssembly) and print its path
BUILD ?= build
PACKAGE_BUILD ?= build-package
PREFIX ?= /usr/local
JOBS ?= 2
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup build run test bench fuzz package install uninstall clean web

setup:
	@bash scripts/setup.sh

# The same build folder as the tests: switching the tests and benchmarks off only configures
# again, the program's compiled files are shared, so make test after make run builds only the
# tests and make run after make test builds nothing.
build: setup
	@$(CONFIGURE) -DBUILD_TESTING=OFF -DMIROVANT_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: setup
	@bash scripts/test.sh

bench: setup
	@$(CONFIGURE) -DBUILD_TESTING=OFF -DMIROVANT_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@bash scripts/bench.sh $(BUILD)

fuzz: setup
	@bash scripts/fuzz.sh long

# Built from debian/ with dpkg-buildpackage in a copy of the tree under $(PACKAGE_BUILD)/, tests
# included (DEB_BUILD_OPTIONS=nocheck leaves them out); the debug symbols package, .buildinfo
# and .changes stay there.
package: setup
	@bash scripts/web.sh >/dev/null
	@JOBS=$(JOBS) MIROVANT_WEB_PAGE="$$(realpath build-web/mirovant.html)" bash scripts/package.sh $(PACKAGE_BUILD) >/dev/null
	@rm -f mirovant_*.deb
	@cp $(PACKAGE_BUILD)/mirovant_*.deb .
	@ls mirovant_*.deb

web: setup
	@bash scripts/web.sh

install: build
	@bash scripts/install.sh $(BUILD) $(PREFIX)

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	@cmake --build $(BUILD) --target uninstall

clean:
	rm -rf build build-asan build-fuzz build-web $(PACKAGE_BUILD) mirovant_*.deb
