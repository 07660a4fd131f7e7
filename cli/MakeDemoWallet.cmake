# Makes the demo wallet that scripts/run.sh lists while the desktop program is not built.
# Master password: demo. Run as: cmake -DCLI=... -DWALLET=... -DWORK=... -P MakeDemoWallet.cmake
set(draft ${WALLET}.new)
set(answers ${WORK}/demo-password.txt)
file(WRITE ${answers} "demo\n")
file(REMOVE ${draft})

function(demo)
  execute_process(COMMAND ${CLI} ${ARGN} --password-stdin INPUT_FILE ${answers}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    file(REMOVE ${draft})
    message(FATAL_ERROR "demo wallet: lockvale-cli ${ARGN} failed (${result}): ${error}")
  endif()
endfunction()

demo(create ${draft})
demo(add ${draft} --title "Example Bank" --category Finance --url https://bank.example/login
     --username demo-user --password "correct-horse-battery" --username-label "Customer number")
demo(add ${draft} --title "Webmail" --category Personal --url https://mail.example
     --username demo@mail.example --password "[:Example Bank:]" --notes "The password refers to Example Bank's.")
demo(add ${draft} --title "Wi-Fi at home" --category Personal --password "tulip-staircase-42"
     --notes "Network: LockvaleDemo")
demo(add ${draft} --title "Code repository" --category Work --url https://git.example
     --username demo --password "p4ss-for-the-demo")
file(RENAME ${draft} ${WALLET})
