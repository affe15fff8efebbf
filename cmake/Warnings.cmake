# Warnings are errors in the project's own code.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Werror)
