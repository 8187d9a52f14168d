# Sets a file's modification time from a hash of its content. ccache keys every object on the
# coroutine guard plug-in's size and modification time; the same plug-in built in another clone
# (CI builds a fresh one) then keeps the cached objects, and a changed plug-in misses them.
# Usage: cmake -DFILE=path -P stamp_by_content.cmake
file(SHA256 "${FILE}" digest)
string(SUBSTRING "${digest}" 0 7 head)
math(EXPR seconds "1500000000 + 0x${head}" OUTPUT_FORMAT DECIMAL)
execute_process(COMMAND touch -d "@${seconds}" "${FILE}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not set the modification time of ${FILE}")
endif()
