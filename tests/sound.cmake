# Sound tests: compressed wave fixtures and their decoded references, generated with the ffmpeg
# command at build time, and the device-choice test in a folder of its own (it writes the INI
# file that sits beside its executable).
find_program(KQ_FFMPEG ffmpeg REQUIRED)
set(KQ_SOUND_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/sound_fixtures)
file(MAKE_DIRECTORY ${KQ_SOUND_FIXTURES})

# name, codec, rate, channels, target rate, target channels: the target is the PCM format the
# driver list chooses (the lowest listed rate not above the source's, same channels; the
# 22,050 Hz stereo default when none is listed).
set(KQ_SOUND_CASES
  "ima_mono|adpcm_ima_wav|11025|1|8000|1"
  "ima_stereo|adpcm_ima_wav|22050|2|8000|2"
  "ima_low|adpcm_ima_wav|6000|1|22050|2"
  "msadpcm_mono|adpcm_ms|11025|1|8000|1"
  "alaw_stereo|pcm_alaw|8000|2|8000|2"
  "mulaw_mono|pcm_mulaw|16000|1|8000|1"
  "gsm_mono|libgsm_ms|8000|1|8000|1"
  "mp3_mono|libmp3lame|22050|1|8000|1"
  "mp3_stereo|libmp3lame|44100|2|8000|2")
set(KQ_SOUND_OUTPUTS)
set(tone "sine=frequency=440:duration=0.6")
foreach(case IN LISTS KQ_SOUND_CASES)
  string(REPLACE "|" ";" f "${case}")
  list(GET f 0 name)
  list(GET f 1 codec)
  list(GET f 2 rate)
  list(GET f 3 ch)
  list(GET f 4 trate)
  list(GET f 5 tch)
  set(wav ${KQ_SOUND_FIXTURES}/${name}.wav)
  set(ref ${KQ_SOUND_FIXTURES}/${name}.ref)
  # Stereo fixtures carry the tone at the same level on both channels.
  set(filter "volume=0.5")
  if(ch EQUAL 2)
    set(filter "volume=0.5,pan=stereo|c0=c0|c1=c0")
  endif()
  add_custom_command(OUTPUT ${wav} ${ref}
    COMMAND ${KQ_FFMPEG} -nostdin -hide_banner -loglevel error -y -f lavfi -i ${tone}:sample_rate=${rate}
            -af ${filter} -ar ${rate} -c:a ${codec} -f wav ${wav}
    # The reference keeps the source's channels; a mono source played in stereo has it on both.
    COMMAND ${KQ_FFMPEG} -nostdin -hide_banner -loglevel error -y -i ${wav} -ar ${trate}
            -f s16le -c:a pcm_s16le ${ref}
    COMMENT "sound fixture ${name}" VERBATIM)
  list(APPEND KQ_SOUND_OUTPUTS ${wav} ${ref})
endforeach()
# IEEE float: the wave writer of the ffmpeg command uses the extensible tag for float, so the
# test wraps the raw samples in a plain IEEE-float header itself.
add_custom_command(OUTPUT ${KQ_SOUND_FIXTURES}/float_stereo.f32
  COMMAND ${KQ_FFMPEG} -nostdin -hide_banner -loglevel error -y -f lavfi -i ${tone}:sample_rate=22050
          -af "volume=0.5,pan=stereo|c0=c0|c1=c0" -f f32le -c:a pcm_f32le ${KQ_SOUND_FIXTURES}/float_stereo.f32
  COMMAND ${KQ_FFMPEG} -nostdin -hide_banner -loglevel error -y -f f32le -ar 22050 -ac 2
          -i ${KQ_SOUND_FIXTURES}/float_stereo.f32 -ar 8000 -f s16le -c:a pcm_s16le
          ${KQ_SOUND_FIXTURES}/float_stereo.ref
  COMMENT "sound fixture float_stereo" VERBATIM)
list(APPEND KQ_SOUND_OUTPUTS ${KQ_SOUND_FIXTURES}/float_stereo.f32)
add_custom_target(sound_fixtures DEPENDS ${KQ_SOUND_OUTPUTS})

foreach(t sound_convert_test sound_playback_test)
  if(TARGET ${t})
    add_dependencies(${t} sound_fixtures)
    target_compile_definitions(${t} PRIVATE KQ_SOUND_FIXTURES="${KQ_SOUND_FIXTURES}")
  endif()
endforeach()
if(TARGET sound_device_test)
  set_target_properties(sound_device_test PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sound_device)
endif()
