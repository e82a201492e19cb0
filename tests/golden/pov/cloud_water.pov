#include "colors.inc"
#include "textures.inc"

camera {
	location  <0, 0, -2.000000>
	direction <0, 0,  1>
	up        <0, 1,  0>
	right   <4/3, 0,  0>
	look_at   <0, 0, 0>
}

light_source {<0, 0, -2.000000> color White}
light_source {<0, 5.000000, 0> color White}

// A cloud texture by: Quarnel
#declare CloudColors = color_map {
    [0.0 0.1 color SkyBlue color SkyBlue]
   [0.70 color rgb <4/5, 4/5, 5/6>]
   [1.0 color White]
}

#declare CloudTexture = texture {
   pigment{
      bozo
      turbulence 0.5
      octaves 3
      lambda 6
      color_map { CloudColors }
   }
   finish { ambient 1 diffuse 0 }
   scale 1/6
}

sphere {
   <0, 0, 0>, 1
   texture { CloudTexture }
   scale <1000.000000, 100.000000, 1000.000000>
}

// Define the water surface
plane { y, 0.000000
	pigment { Blue }
	normal {
		waves 0.05
		frequency 5000.0
		scale 3000.000000
	}
	finish { reflection 0.8 }
}

// Sea floor (require for water to look right)
plane { y, -1.000000
	pigment { Blue }
	finish {
		ambient 1.0		diffuse 0.0
	}
}

