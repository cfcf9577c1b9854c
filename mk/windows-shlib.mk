# quorvel.dll as R's Windows toolchain builds a package: the compiler flags
# of R's x64 Makeconf, the objects of src/Makevars.win, linked with
# quorvel-win.def against R.dll through an import library of the names in
# R.def. Read after src/Makevars.win, run in the build directory with SRC
# (the package's src) and R_INCLUDE_DIR set.
MINGW ?= x86_64-w64-mingw32
CXX17 = $(MINGW)-g++-posix
CXX17STD = -std=gnu++17
CXXFLAGS = -O2 -Wall -mfpmath=sse -msse2 -mstackrealign
CXX_VISIBILITY =
ALL_CPPFLAGS = -DNDEBUG -I"$(R_INCLUDE_DIR)"
DLLFLAGS = -static-libgcc
R_DEF ?= $(SRC)/../tests/native/windows/R.def

quorvel.dll: $(OBJECTS) libR.dll.a
	$(CXX17) -shared -s $(DLLFLAGS) -o $@ $(SRC)/quorvel-win.def $(OBJECTS) -L. -lR

libR.dll.a: $(R_DEF)
	$(MINGW)-dlltool -d $< -l $@

vpath %.cpp $(SRC)
%.o: %.cpp
	@mkdir -p $(@D)
	$(CXX17) $(ALL_CPPFLAGS) $(CXX17STD) $(PKG_CXXFLAGS) $(CXXFLAGS) -c $< -o $@
