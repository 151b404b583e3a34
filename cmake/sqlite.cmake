# SQLite, through its C API, on both systems: Debian's libsqlite3 on Linux;
# on Windows compiled into the program (static, like everything there) from
# the amalgamation that build.sh makes of Debian's own sqlite3 source package
# (SODREL_SQLITE_SOURCE: the directory holding sqlite3.c and sqlite3.h).
if(WIN32)
  enable_language(C)
  set(SODREL_SQLITE_SOURCE "" CACHE PATH "Directory of the SQLite amalgamation (sqlite3.c, sqlite3.h)")
  if(NOT EXISTS "${SODREL_SQLITE_SOURCE}/sqlite3.c")
    message(FATAL_ERROR "SODREL_SQLITE_SOURCE names no SQLite amalgamation; ./build.sh windows makes one")
  endif()
  # The same library built already (cmake/sqlite/), or built here.
  set(SODREL_SQLITE_LIBRARY "" CACHE FILEPATH "SQLite compiled already from that amalgamation, for this architecture")
  if(SODREL_SQLITE_LIBRARY)
    add_library(sodrel_sqlite3 STATIC IMPORTED GLOBAL)
    set_target_properties(sodrel_sqlite3 PROPERTIES IMPORTED_LOCATION ${SODREL_SQLITE_LIBRARY})
    target_include_directories(sodrel_sqlite3 SYSTEM INTERFACE ${SODREL_SQLITE_SOURCE})
  else()
    add_library(sodrel_sqlite3 STATIC ${SODREL_SQLITE_SOURCE}/sqlite3.c)
    target_include_directories(sodrel_sqlite3 SYSTEM PUBLIC ${SODREL_SQLITE_SOURCE})
    # Debian's own choices where they matter to us: threads serialised, no
    # extension loading, double-quoted strings refused; WAL's default sync.
    target_compile_definitions(sodrel_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0
      SQLITE_DEFAULT_WAL_SYNCHRONOUS=1 SQLITE_OMIT_DEPRECATED)
    # Its own source, built as its authors ship it: their warnings are theirs.
    target_compile_options(sodrel_sqlite3 PRIVATE -w)
  endif()
  add_library(SQLite::SQLite3 ALIAS sodrel_sqlite3)
else()
  find_package(SQLite3 REQUIRED)
endif()
