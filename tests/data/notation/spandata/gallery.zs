# Values in the MIDI data view on the piano score's first page: the heads of both staves with
# velocities of their own, a slur and a rectangle whose playback settings send controller 7 and
# set a velocity. The picture test draws the page in the velocity view and in the view of
# controller 7, at zoom 100 and 200.
new 1
# Bar 0: rising velocities above, two halves below.
note 0 0 0 3 -6m60k20
note 0 0 480 3 -4m64k50
note 0 0 960 3 -2m67k90
note 0 0 1440 3 0m71k127
note 1 0 0 2 -4m48k100
note 1 0 960 2 -2m52k40
# Bar 1: a slur over the bar's first three quarters that sends controller 7 at 30 at its start
# and at 110 at its end, and sets the velocity 96.
note 0 1 0 3 -4m64
note 0 1 480 3 -2m67
note 0 1 960 3 0m71
put 0 1 slur 0 end=0:558 byte=54:8 byte=55:8 byte=56:30 byte=57:110 byte=59:1 word=80:96
# Bar 2 on the lower staff into bar 3: a rectangle that sends controller 7 at 70 at its start and
# controller 10 at its end, and adds 50 to the velocity (shown in neither view: it sets none).
put 1 2 graphic 0 shape=0 endbars=1 endpos=512 byte=44:8 byte=45:11 byte=46:70 byte=47:20 word=70:50
print items 0 1
print items 1 2
