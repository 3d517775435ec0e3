# Voice 2 (35901): the selected upper head of a chord joins voice 2's note at the same time; the
# second note, tied to the next bar, takes its tie and the tied note along. The voices are
# filled with rests again. Undo gives the bytes back.
new 1
voicecount 0 2
enter note 0 0 0 -6 3
enter note 0 0 0 -2 3 pos=0
enter note 0 0 0 1 3 voice=1
enter note 0 0 1440 -6 3
enter note 0 1 0 -6 3
print items 0 0 live
print items 0 1 live
