# Compiles the C# peer of the interoperability tests; run by CTest as the
# fixture the tests need. -DMCS=<mcs> -DSRC=<.cs> -DOUT=<.exe>
if(NOT MCS OR NOT EXISTS "${MCS}")
  message(FATAL_ERROR "Mono's C# compiler (mcs) not found; run scripts/bootstrap.sh")
endif()
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
execute_process(COMMAND "${MCS}" -nologo -warnaserror+ "-out:${OUT}" "${SRC}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mcs failed on ${SRC}")
endif()
