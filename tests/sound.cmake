# Sound tests: compressed wave fixtures and their decoded references, generated with the ffmpeg
# command at build time, and the device-choice test in a folder of its own (it writes the INI
# file that sits beside its executable).
find_program(KQ_FFMPEG ffmpeg REQUIRED)
set(KQ_SOUND_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/sound_fixtures)
file(MAKE_DIRECTORY ${KQ_SOUND_FIXTURES})

# name, codec, rate, channels, target rate, target channels: the target is the PCM format the
# converter chooses (the source's own rate and channels, 16 bits).
set(KQ_SOUND_CASES
  "ima_mono|adpcm_ima_wav|11025|1|11025|1"
  "ima_stereo|adpcm_ima_wav|22050|2|22050|2"
  "ima_low|adpcm_ima_wav|6000|1|6000|1"
  "msadpcm_mono|adpcm_ms|11025|1|11025|1"
  "alaw_stereo|pcm_alaw|8000|2|8000|2"
  "mulaw_mono|pcm_mulaw|16000|1|16000|1"
  "gsm_mono|libgsm_ms|8000|1|8000|1"
  "mp3_mono|libmp3lame|22050|1|22050|1"
  "mp3_stereo|libmp3lame|44100|2|44100|2")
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
          -i ${KQ_SOUND_FIXTURES}/float_stereo.f32 -f s16le -c:a pcm_s16le
          ${KQ_SOUND_FIXTURES}/float_stereo.ref
  COMMENT "sound fixture float_stereo" VERBATIM)
list(APPEND KQ_SOUND_OUTPUTS ${KQ_SOUND_FIXTURES}/float_stereo.f32)

# Fixtures of an independent encoder: sox writes every codec it shares with the library from
# masters of real content (a C major chord, a sweep up to 16 kHz or 0.45 of the rate) and
# decodes each file itself, brought to the rate and channels the library converts it to.
# Mono masters hold chord and sweep mixed; stereo ones the chord on the left, the sweep on the
# right. The test reads the cases from sox_cases.txt.
find_program(KQ_SOX sox REQUIRED)
set(KQ_SOX_RATES 8000 11025 16000 22050 32000 44100 48000)
# Rates no driver lists: the sound keeps its rate all the same (6,000 Hz: below every listed one).
set(KQ_SOX_ODD_RATES 6000 12000 24000 96000)
foreach(rate IN LISTS KQ_SOX_RATES KQ_SOX_ODD_RATES)
  math(EXPR top "${rate} * 45 / 100")
  if(top GREATER 16000)
    set(top 16000)
  endif()
  set(m ${KQ_SOUND_FIXTURES}/sox_master_${rate})
  add_custom_command(OUTPUT ${m}_mono.wav ${m}_stereo.wav
    COMMAND ${KQ_SOX} -n -r ${rate} -c 1 -e floating-point -b 32 ${m}_chord.wav
            synth 0.6 sine 261.63 sine mix 329.63 sine mix 392 sine mix 523.25 gain -n -6
    COMMAND ${KQ_SOX} -n -r ${rate} -c 1 -e floating-point -b 32 ${m}_sweep.wav
            synth 0.6 sine 100-${top} gain -n -6
    COMMAND ${KQ_SOX} -m ${m}_chord.wav ${m}_sweep.wav ${m}_mono.wav
    COMMAND ${KQ_SOX} -M ${m}_chord.wav ${m}_sweep.wav ${m}_stereo.wav
    COMMENT "sox masters at ${rate} Hz" VERBATIM)
endforeach()

set(KQ_SOX_CASE_LINES "")
# name tag sox-encoding bits rate channels target-rate target-channels
function(kq_sox_case name tag encoding bits rate channels trate tchannels)
  set(m ${KQ_SOUND_FIXTURES}/sox_master_${rate})
  set(master ${m}_mono.wav)
  if(channels EQUAL 2)
    set(master ${m}_stereo.wav)
  endif()
  set(wav ${KQ_SOUND_FIXTURES}/sox_${name}.wav)
  set(ref ${KQ_SOUND_FIXTURES}/sox_${name}.ref)
  set(bitsArg)
  if(bits GREATER 0)
    set(bitsArg -b ${bits})
  endif()
  add_custom_command(OUTPUT ${wav} ${ref}
    COMMAND ${KQ_SOX} -D ${master} -e ${encoding} ${bitsArg} ${wav}
    COMMAND ${KQ_SOX} -D ${wav} -t s16 -r ${trate} -c ${tchannels} ${ref}
    DEPENDS ${master} COMMENT "sox fixture ${name}" VERBATIM)
  set(KQ_SOUND_OUTPUTS ${KQ_SOUND_OUTPUTS} ${wav} ${ref} PARENT_SCOPE)
  set(KQ_SOX_CASE_LINES
      "${KQ_SOX_CASE_LINES}sox_${name} ${tag} ${bits} ${rate} ${channels} ${trate} ${tchannels}\n"
      PARENT_SCOPE)
endfunction()

foreach(rate IN LISTS KQ_SOX_RATES)
  foreach(ch 1 2)
    kq_sox_case(alaw_${rate}_${ch} 6 a-law 0 ${rate} ${ch} ${rate} ${ch})
    kq_sox_case(mulaw_${rate}_${ch} 7 u-law 0 ${rate} ${ch} ${rate} ${ch})
    kq_sox_case(ima_${rate}_${ch} 17 ima-adpcm 0 ${rate} ${ch} ${rate} ${ch})
    kq_sox_case(msadpcm_${rate}_${ch} 2 ms-adpcm 0 ${rate} ${ch} ${rate} ${ch})
    kq_sox_case(float32_${rate}_${ch} 3 floating-point 32 ${rate} ${ch} ${rate} ${ch})
    # PCM is kept as it is; sox writes 24 and 32-bit files in the extensible form.
    kq_sox_case(pcm8_${rate}_${ch} 1 unsigned-integer 8 ${rate} ${ch} ${rate} ${ch})
    kq_sox_case(pcm16_${rate}_${ch} 1 signed-integer 16 ${rate} ${ch} ${rate} ${ch})
    kq_sox_case(pcm24_${rate}_${ch} 65534 signed-integer 24 ${rate} ${ch} ${rate} ${ch})
    kq_sox_case(pcm32_${rate}_${ch} 65534 signed-integer 32 ${rate} ${ch} ${rate} ${ch})
  endforeach()
endforeach()
foreach(rate 8000 22050 48000)
  kq_sox_case(float64_${rate}_2 3 floating-point 64 ${rate} 2 ${rate} 2)
  kq_sox_case(gsm_${rate}_1 49 gsm-full-rate 0 ${rate} 1 ${rate} 1)
endforeach()
kq_sox_case(ima_12000_1 17 ima-adpcm 0 12000 1 12000 1)
kq_sox_case(alaw_24000_2 6 a-law 0 24000 2 24000 2)
kq_sox_case(float32_96000_2 3 floating-point 32 96000 2 96000 2)
kq_sox_case(msadpcm_6000_1 2 ms-adpcm 0 6000 1 6000 1)
kq_sox_case(mulaw_6000_2 7 u-law 0 6000 2 6000 2)
file(WRITE ${KQ_SOUND_FIXTURES}/sox_cases.txt "${KQ_SOX_CASE_LINES}")

# Cues for playback: a tone on each channel at -6 dBFS for 0.5 s (name, encoding, bits, rate,
# left and right frequency; 0 for a mono cue's right). The 48 kHz float cue has 7 kHz on the
# left. The test reads them from sox_cues.txt.
set(KQ_SOX_CUES
  "float_48000|floating-point|32|48000|7000|1000"
  "ima_22050|ima-adpcm|0|22050|1000|0"
  "mulaw_16000|u-law|0|16000|440|880"
  "msadpcm_32000|ms-adpcm|0|32000|1000|2000"
  "pcm24_44100|signed-integer|24|44100|1000|3000"
  "alaw_12000|a-law|0|12000|1000|0")
set(KQ_SOX_CUE_LINES "")
foreach(cue IN LISTS KQ_SOX_CUES)
  string(REPLACE "|" ";" f "${cue}")
  list(GET f 0 name)
  list(GET f 1 encoding)
  list(GET f 2 bits)
  list(GET f 3 rate)
  list(GET f 4 left)
  list(GET f 5 right)
  set(wav ${KQ_SOUND_FIXTURES}/sox_cue_${name}.wav)
  set(tones sine ${left})
  set(ch 1)
  if(right GREATER 0)
    set(tones sine ${left} sine ${right})
    set(ch 2)
  endif()
  set(bitsArg)
  if(bits GREATER 0)
    set(bitsArg -b ${bits})
  endif()
  add_custom_command(OUTPUT ${wav}
    COMMAND ${KQ_SOX} -D -n -r ${rate} -c ${ch} -e ${encoding} ${bitsArg} ${wav}
            synth 0.5 ${tones} gain -6
    COMMENT "sox cue ${name}" VERBATIM)
  list(APPEND KQ_SOUND_OUTPUTS ${wav})
  string(APPEND KQ_SOX_CUE_LINES "sox_cue_${name} ${rate} ${ch} ${left} ${right}\n")
endforeach()
file(WRITE ${KQ_SOUND_FIXTURES}/sox_cues.txt "${KQ_SOX_CUE_LINES}")

# Fixtures of a third writer, libsndfile (sndfile-convert), as the field delivers them: 5.1 in
# plain PCM and float, RF64, ADPCM (damaged by the test, and with their fact counts), G.711 (the
# test wraps it in the extensible form) and rates between the listed ones. Each master is
# written by sox: one sine a channel at -6 dBFS (name, rate, channels, seconds, encoding
# option, file extension, frequencies). The test decodes each file with libsndfile itself.
find_program(KQ_SNDFILE_CONVERT sndfile-convert REQUIRED)
function(kq_sndfile_case name rate channels seconds encoding ext)
  set(master ${KQ_SOUND_FIXTURES}/sf_${name}_master.wav)
  set(out ${KQ_SOUND_FIXTURES}/sf_${name}.${ext})
  set(tones)
  foreach(freq IN LISTS ARGN)
    list(APPEND tones sine ${freq})
  endforeach()
  add_custom_command(OUTPUT ${master} ${out}
    COMMAND ${KQ_SOX} -D -n -r ${rate} -c ${channels} -e floating-point -b 32 ${master}
            synth ${seconds} ${tones} gain -6
    COMMAND ${KQ_SNDFILE_CONVERT} ${encoding} ${master} ${out}
    COMMENT "libsndfile fixture ${name}" VERBATIM)
  set(KQ_SOUND_OUTPUTS ${KQ_SOUND_OUTPUTS} ${master} ${out} PARENT_SCOPE)
endfunction()
set(KQ_SIX_TONES 300 500 700 900 1100 1300)
kq_sndfile_case(pcm16_6ch 48000 6 0.4 -pcm16 wav ${KQ_SIX_TONES})
kq_sndfile_case(pcm24_6ch 48000 6 0.4 -pcm24 wav ${KQ_SIX_TONES})
kq_sndfile_case(float_6ch 48000 6 0.4 -float32 wav ${KQ_SIX_TONES})
kq_sndfile_case(rf64_pcm16 44100 2 0.4 -pcm16 rf64 440 3000)
kq_sndfile_case(rf64_float 44100 2 0.4 -float32 rf64 440 3000)
kq_sndfile_case(ima_stereo 44100 2 0.6 -ima-adpcm wav 440 3000)
kq_sndfile_case(ms_stereo 44100 2 0.6 -ms-adpcm wav 440 3000)
kq_sndfile_case(ima_1s 44100 1 1 -ima-adpcm wav 1000)
kq_sndfile_case(ms_1s 22050 1 1 -ms-adpcm wav 1000)
kq_sndfile_case(alaw_mono 8000 1 0.4 -alaw wav 1000)
kq_sndfile_case(ulaw_stereo 8000 2 0.4 -ulaw wav 440 1000)
kq_sndfile_case(ima_37800 37800 1 0.4 -ima-adpcm wav 17000)
kq_sndfile_case(alaw_44056 44056 2 0.4 -alaw wav 17000 1000)
kq_sndfile_case(ulaw_5000 5000 1 0.4 -ulaw wav 2200)
kq_sndfile_case(float_37800 37800 2 0.4 -float32 wav 17000 1000)
# RF64 as the ffmpeg command writes it (-rf64 always), from the masters above.
foreach(f "s16|pcm_s16le|rf64_pcm16" "alaw|pcm_alaw|rf64_pcm16" "s24_6ch|pcm_s24le|pcm24_6ch")
  string(REPLACE "|" ";" f "${f}")
  list(GET f 0 name)
  list(GET f 1 codec)
  list(GET f 2 from)
  set(out ${KQ_SOUND_FIXTURES}/ff_rf64_${name}.wav)
  add_custom_command(OUTPUT ${out}
    COMMAND ${KQ_FFMPEG} -nostdin -hide_banner -loglevel error -y
            -i ${KQ_SOUND_FIXTURES}/sf_${from}_master.wav -c:a ${codec} -rf64 always ${out}
    DEPENDS ${KQ_SOUND_FIXTURES}/sf_${from}_master.wav COMMENT "ffmpeg RF64 fixture ${name}" VERBATIM)
  list(APPEND KQ_SOUND_OUTPUTS ${out})
endforeach()

add_custom_target(sound_fixtures DEPENDS ${KQ_SOUND_OUTPUTS})

foreach(t sound_convert_test sound_playback_test sound_alloc_test sound_sndfile_test)
  if(TARGET ${t})
    add_dependencies(${t} sound_fixtures)
    target_compile_definitions(${t} PRIVATE KQ_SOUND_FIXTURES="${KQ_SOUND_FIXTURES}")
  endif()
endforeach()
# libsndfile decodes the fixtures of sound_sndfile_test as an independent reader; the library
# itself never links it.
if(TARGET sound_sndfile_test)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  target_link_libraries(sound_sndfile_test PRIVATE PkgConfig::SNDFILE)
endif()
# The stream tests compare against libswresample's own conversion.
if(TARGET sound_stream_test)
  target_link_libraries(sound_stream_test PRIVATE PkgConfig::FFMPEG)
endif()
if(TARGET sound_device_test)
  set_target_properties(sound_device_test PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sound_device)
endif()
